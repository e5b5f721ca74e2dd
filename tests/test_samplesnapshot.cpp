// The sample record: scrambling with the cyclic key, and the list of the Samples folder's files kept in the
// setting "Snapshot" of a real settings file.
#include "services/settingsstore.h"
#include "joblist/samplesnapshot.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tessarine;

namespace {

// Builds a string from raw UTF-16 code units, one QChar per number, so expected scrambled forms
// can be written as sums of codes.
QString codes(std::initializer_list<int> list)
{
    QString text;
    for (int code : list)
        text += QChar(code);
    return text;
}

// Reads the stored record with an empty default and undoes the scrambling with snapshotKey(),
// giving the plain list that the tests compare against.
QString unscrambledSnapshot(const SettingsStore& store)
{
    return UnscrambleText(store.readSetting(SettingKey::Snapshot, QString()), snapshotKey());
}

} // namespace

class TestSampleSnapshot : public QObject {
    Q_OBJECT
private slots:
    void init();
    void emptyTextStaysEmpty();
    void scrambleKeepsLengthAndOrder();
    void keyRepeatsCyclically();
    void sumOf256GivesCode1AndBack();
    void sumOf255GivesCode255();
    void asciiTextScramblesCharacterByCharacter();
    void everyCodeRoundTrips();
    void anyTextRoundTrips_data();
    void anyTextRoundTrips();
    void scrambledFormHoldsOneCharacterPerByte();
    void foreignCharacterInTheRecordCountsAsQuestionMark();
    void emptyKeyIsRefused();
    void scramblingLetsTheWindowHandleEvents();
    void recordListsTheSamplesInListingOrder();
    void recordOfAMissingOrEmptyFolderIsEmpty();
    void recordOfANonAsciiProgramFolderRoundTrips();
    void refusedRecordReachesTheCaller();

private:
    // Replaced in init before every test, so each test gets its own empty folder, and the previous
    // one goes away with the old QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString iniFile() const { return m_dir->filePath(QStringLiteral("Veldmark.ini")); }
    QString makeSamples(const QString& programFolder, const QStringList& names) const;
};

void TestSampleSnapshot::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Creates "<programFolder>/Samples" holding small 16 by 8 JPEG files. It returns an empty string
// only when the folder cannot be made, and every caller checks for that.
QString TestSampleSnapshot::makeSamples(const QString& programFolder, const QStringList& names) const
{
    const QString samples = programFolder + QStringLiteral("/Samples");
    if (!QDir().mkpath(samples))
        return {};
    for (const QString& name : names)
        test::writeTestJpeg(samples + QLatin1Char('/') + name, 16, 8);
    return samples;
}

void TestSampleSnapshot::emptyTextStaysEmpty()
{
    QCOMPARE(ScrambleText(QString(), snapshotKey()), QString());
    QCOMPARE(UnscrambleText(QString(), snapshotKey()), QString());
}

void TestSampleSnapshot::scrambleKeepsLengthAndOrder()
{
    const QString text = QStringLiteral("/opt/tessarine/Samples/a.jpg");
    const QString scrambled = ScrambleText(text, snapshotKey());
    // The path is plain ASCII with one UTF-8 byte per character, so the scrambled length equals
    // the character count and position i comes from character i alone.
    QCOMPARE(scrambled.size(), text.size());
    QVERIFY(scrambled != text);
    // Changing one character changes only that position.
    QString changed = text;
    changed[5] = QLatin1Char('X');
    const QString scrambledChanged = ScrambleText(changed, snapshotKey());
    // Index 5 is the first letter after "/opt/". Every other position must keep its scrambled
    // character, which shows that no output byte depends on its neighbours.
    for (qsizetype i = 0; i < text.size(); ++i)
        QCOMPARE(scrambledChanged.at(i) == scrambled.at(i), i != 5);
}

void TestSampleSnapshot::keyRepeatsCyclically()
{
    // "a" is 97; key "quorvane": q 113, u 117, o 111, r 114, v 118, a 97, n 110, e 101.
    const QString scrambled = ScrambleText(QString(10, QLatin1Char('a')), snapshotKey());
    // Ten characters meet an eight-character key, so the ninth and tenth sums reuse the first two
    // key codes. The largest sum is 97 + 118 = 215, so no wrapping shows here.
    const QString expected = codes({97 + 113, 97 + 117, 97 + 111, 97 + 114, 97 + 118, 97 + 97, 97 + 110, 97 + 101,
                                    97 + 113, 97 + 117});
    QCOMPARE(scrambled, expected);
}

void TestSampleSnapshot::sumOf256GivesCode1AndBack()
{
    // "Ï" is the bytes 195 143; placed after seven ASCII characters, its byte 143 is the ninth code and meets the
    // key's first letter again ("q", 113): 143 + 113 = 256 scrambles to 1.
    const QString text = QStringLiteral("1234567Ï");
    const QString scrambled = ScrambleText(text, snapshotKey());
    // Seven ASCII bytes plus the two UTF-8 bytes of the last letter give nine scrambled characters
    // for eight input characters.
    QCOMPARE(scrambled.size(), 9);
    QCOMPARE(int(scrambled.at(8).unicode()), 1);
    // Byte 195 sits at index 7: 195 + 101 = 296, which is above 255, so 255 is taken off to give
    // 41.
    QCOMPARE(int(scrambled.at(7).unicode()), 195 + 101 - 255); // meets "e" (101)
    QCOMPARE(UnscrambleText(scrambled, snapshotKey()), text);
}

void TestSampleSnapshot::sumOf255GivesCode255()
{
    // "Î" is the bytes 195 142: 142 + "q" (113) = 255 stays 255.
    const QString text = QStringLiteral("1234567Î");
    const QString scrambled = ScrambleText(text, snapshotKey());
    // 255 is the largest code kept as it is. Only sums above 255 wrap, so 255 stays 255 and never
    // becomes 0.
    QCOMPARE(int(scrambled.at(8).unicode()), 255);
    QCOMPARE(UnscrambleText(scrambled, snapshotKey()), text);
}

void TestSampleSnapshot::asciiTextScramblesCharacterByCharacter()
{
    // Each ASCII character is one code: the scrambled form is the sums, wrapped past 255.
    const QString text = QStringLiteral("~~|");
    // 126 + 113 = 239, 126 + 117 = 243 and 124 + 111 = 235, all within 255.
    QCOMPARE(ScrambleText(text, snapshotKey()), codes({126 + 113, 126 + 117, 124 + 111}));
    // A one-character text uses only the first key character: 127 + 127 = 254.
    QCOMPARE(ScrambleText(QStringLiteral("\x7f"), QStringLiteral("\x7f\x7f")), codes({254}));
    // Unscrambling takes the key code back off: 254 minus 127 gives 127.
    QCOMPARE(UnscrambleText(codes({254}), QStringLiteral("\x7f")), QStringLiteral("\x7f"));
}

void TestSampleSnapshot::everyCodeRoundTrips()
{
    // Every byte 1..255 against every key byte: unscrambling undoes scrambling, and sums above 255 wrap.
    QByteArray allBytes;
    for (int code = 1; code <= 255; ++code)
        allBytes.append(char(code));
    for (int keyCode = 1; keyCode <= 127; ++keyCode) {
        const QString key(1, QChar(keyCode));
        // Only codes 1 to 127 are scrambled here. Codes above 127 take two UTF-8 bytes, which
        // would shift position i away from code i + 1.
        const QString scrambled = ScrambleText(QString::fromLatin1(allBytes.left(127)), key);
        for (qsizetype i = 0; i < scrambled.size(); ++i) {
            // Position i holds code i + 1, so the expected value is that code plus the single key
            // code.
            const int sum = int(i + 1) + keyCode;
            QCOMPARE(int(scrambled.at(i).unicode()), sum > 255 ? sum - 255 : sum);
        }
        QCOMPARE(UnscrambleText(scrambled, key), QString::fromLatin1(allBytes.left(127)));
    }
}

void TestSampleSnapshot::anyTextRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("two paths") << QStringLiteral("/opt/tessarine/Samples/a.jpg|/opt/tessarine/Samples/b.jpg");
    QTest::newRow("German") << QStringLiteral("/home/jörg/Straße/Ähre.jpg");
    QTest::newRow("Japanese and emoji") << QStringLiteral("/home/u/写真/🌸.jpg");
    QTest::newRow("control characters") << QStringLiteral("\x01\t\r\n\x1f");
    QTest::newRow("Latin-1 letters") << QStringLiteral("ÿéÀ");
}

void TestSampleSnapshot::anyTextRoundTrips()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text, snapshotKey());
    // The scrambled form has one character per UTF-8 byte, so the Japanese and emoji row comes out
    // longer than the text, because each of those characters takes three or four bytes.
    QCOMPARE(scrambled.size(), text.toUtf8().size());
    QCOMPARE(UnscrambleText(scrambled, snapshotKey()), text);
}

void TestSampleSnapshot::scrambledFormHoldsOneCharacterPerByte()
{
    const QString scrambled = ScrambleText(QStringLiteral("/tmp/Ünïcödé/写真.jpg"), snapshotKey());
    // Every scrambled character lies in 1..255, so the form never holds a zero code or a character
    // outside Latin-1.
    for (const QChar c : scrambled) {
        QVERIFY(c.unicode() >= 1);
        QVERIFY(c.unicode() <= 255);
    }
}

// The one CJK character is read as a single byte 63, not as its three UTF-8 bytes; 63 minus the
// key code 1 gives 62, which is ">".
void TestSampleSnapshot::foreignCharacterInTheRecordCountsAsQuestionMark()
{
    // A hand-edited record may hold characters the scrambled form never has: they count as code 63.
    QCOMPARE(UnscrambleText(QString(QChar(0x4e00)), QString(QChar(1))), QStringLiteral(">"));
}

void TestSampleSnapshot::emptyKeyIsRefused()
{
    // Both directions must raise a failure for an empty key instead of returning text.
    QVERIFY(failureOf([] { ScrambleText(QStringLiteral("a"), QString()); }));
    QVERIFY(failureOf([] { UnscrambleText(QStringLiteral("a"), QString()); }));
}

void TestSampleSnapshot::scramblingLetsTheWindowHandleEvents()
{
    int handled = 0;
    QTimer timer;
    // A zero-interval timer fires only when the event loop runs, so handled grows only if
    // ScrambleText and UnscrambleText process pending events while they work.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&handled] { ++handled; });
    timer.start();
    ScrambleText(QString(50, QLatin1Char('x')), snapshotKey());
    QVERIFY(handled > 0);
    const int afterScramble = handled;
    UnscrambleText(QString(50, QLatin1Char('x')), snapshotKey());
    // The count is compared with its value after scrambling, so unscrambling must pump events on
    // its own as well.
    QVERIFY(handled > afterScramble);
}

void TestSampleSnapshot::recordListsTheSamplesInListingOrder()
{
    const QString program = m_dir->filePath(QStringLiteral("program"));
    const QString samples = makeSamples(program, {QStringLiteral("b.jpg"), QStringLiteral("a.jpg")});
    QVERIFY(!samples.isEmpty());
    // A folder whose name ends in .jpg must still be left out of the list.
    QVERIFY(QDir(samples).mkdir(QStringLiteral("folder.jpg"))); // folders are not samples
    SettingsStore store(iniFile());
    // The files were written as b then a, yet the record lists a first. Entries are full paths
    // joined by "|".
    SaveSamplesSnapshot(store, program);
    QCOMPARE(unscrambledSnapshot(store), program + QStringLiteral("/Samples/a.jpg|") + program +
                                             QStringLiteral("/Samples/b.jpg"));
    // The stored text is the scrambled form, not the plain list.
    QVERIFY(!store.readSetting(SettingKey::Snapshot, QString()).contains(QStringLiteral("Samples")));
}

void TestSampleSnapshot::recordOfAMissingOrEmptyFolderIsEmpty()
{
    SettingsStore store(iniFile());
    // The key is seeded with a value, so the test shows that the old record is overwritten, not
    // left in place.
    store.writeSetting(SettingKey::Snapshot, QStringLiteral("old"));
    SaveSamplesSnapshot(store, m_dir->filePath(QStringLiteral("nowhere")));
    // Reading with the default "absent" and getting empty text shows that the key is written with
    // an empty value, not removed.
    QCOMPARE(store.readSetting(SettingKey::Snapshot, QStringLiteral("absent")), QString());

    const QString program = m_dir->filePath(QStringLiteral("program"));
    // An existing Samples folder with no files must give the same empty record.
    QVERIFY(!makeSamples(program, {}).isEmpty());
    store.writeSetting(SettingKey::Snapshot, QStringLiteral("old"));
    SaveSamplesSnapshot(store, program);
    QCOMPARE(store.readSetting(SettingKey::Snapshot, QStringLiteral("absent")), QString());
}

void TestSampleSnapshot::recordOfANonAsciiProgramFolderRoundTrips()
{
    const QString program = m_dir->filePath(QStringLiteral("Programme/Über 写真"));
    QVERIFY(!makeSamples(program, {QStringLiteral("Blüte.jpg")}).isEmpty());
    {
        // This store lives only inside the block, so the second store must read the record back
        // from the file, not from memory.
        SettingsStore store(iniFile());
        SaveSamplesSnapshot(store, program);
    }
    // A later start reads the same record from the file.
    SettingsStore later(iniFile());
    QCOMPARE(unscrambledSnapshot(later), program + QStringLiteral("/Samples/Blüte.jpg"));
}

void TestSampleSnapshot::refusedRecordReachesTheCaller()
{
    const QString program = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(!makeSamples(program, {QStringLiteral("a.jpg")}).isEmpty());
    // The store's file would have to live below a plain file: the write is refused.
    SettingsStore store(program + QStringLiteral("/Samples/a.jpg/Veldmark.ini"));
    // The Samples file a.jpg occupies the place of the settings folder, so the file cannot be
    // created, and the failure must come out of SaveSamplesSnapshot.
    QVERIFY(failureOf([&] { SaveSamplesSnapshot(store, program); }));
}

// The tests run without a GUI; the event-pumping test needs only the event loop of
// QCoreApplication.
QTEST_GUILESS_MAIN(TestSampleSnapshot)
#include "test_samplesnapshot.moc"

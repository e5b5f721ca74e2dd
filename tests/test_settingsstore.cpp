// The settings store on a real INI file: defaults as text, every write on disk at once, refused writes raised,
// values of any characters read back unchanged, and two running copies sharing one file.
#include "services/settingsstore.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tessarine;

namespace {

// Set in the environment of a second copy of this program, which then writes one setting and ends:
// "<ini file>\n<key>\n<value>".
constexpr const char* kWriterEnvironment = "TESSARINE_TEST_SETTINGS_WRITER";

// These are the fourteen keys used in this file. writeReplacesAndNeverDeletes expects the file to
// end with exactly these, and the writer mode of main maps a key name back to its key through this
// list.
const QList<SettingKey> kAllKeys{SettingKey::txtRows,  SettingKey::txtCols,       SettingKey::Text3,
                                 SettingKey::Option1,  SettingKey::Option2,       SettingKey::Option21,
                                 SettingKey::Option22, SettingKey::Option3,       SettingKey::Option4,
                                 SettingKey::Slider1,  SettingKey::LastFolderDot, SettingKey::LastFolder,
                                 SettingKey::Extension, SettingKey::Snapshot};

// Returns empty bytes when the file cannot be opened, so checks on a missing file fail on its
// content, not with an error.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value as another reader of the file sees it (a fresh QSettings on the same file).
QString valueOnDisk(const QString& iniFile, SettingKey key)
{
    // A separate QSettings reads the file itself, so it sees only what the store has already put
    // on disk under the Tessarine group.
    QSettings reader(iniFile, QSettings::IniFormat);
    return reader.value(QStringLiteral("Tessarine/") + settingKeyName(key)).toString();
}

// Gives every code from 1 to 255 as one character each, which is the whole Latin-1 range without
// the zero code.
QString everyCode1To255()
{
    QString text;
    for (int code = 1; code <= 255; ++code)
        text += QChar(code);
    return text;
}

// Runs a second copy of this program that writes one setting into the file, as another running Tessarine would.
bool writeFromAnotherCopy(const QString& iniFile, SettingKey key, const QString& value)
{
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The ini path, key name and value are joined by line breaks and main splits them again, so
    // the value must hold no line break to arrive as one part.
    environment.insert(QString::fromLatin1(kWriterEnvironment),
                       iniFile + QLatin1Char('\n') + settingKeyName(key) + QLatin1Char('\n') + value);
    other.setProcessEnvironment(environment);
    // The same test binary is started with no arguments; the environment variable makes its main
    // write one setting and exit instead of running the tests.
    other.start(QCoreApplication::applicationFilePath(), {});
    // True only when the copy ended by itself within 30 seconds with exit code 0; main returns 2
    // when the key name is unknown.
    return other.waitForFinished(30000) && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void emptyStoreGivesTheDefaultsAsText();
    void userStoreIsVeldmarkIniInTheConfigurationFolder();
    void writeIsOnDiskBeforeItReturns();
    void writeReplacesAndNeverDeletes();
    void valuesReadBackUnchanged_data();
    void valuesReadBackUnchanged();
    void refusedWriteUnderAFileRaisesAFailure();
    void refusedWriteToAReadOnlyFileRaisesAFailure();
    void storeRecoversAfterARefusedWrite();
    void handEditedListReadsAsItsText();
    void keysAreFoundWhateverTheirCase_data();
    void keysAreFoundWhateverTheirCase();
    void twoCopiesLastWriterWinsAndNoneLosesItsKeys();
    void readSeesTheOtherCopysWriteAtOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString iniFile() const { return m_dir->filePath(QStringLiteral("Veldmark.ini")); }
};

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsStore::emptyStoreGivesTheDefaultsAsText()
{
    SettingsStore store(iniFile());
    // Defaults of any type come back as text: integers in decimal, booleans as "True" or "False",
    // and strings unchanged.
    QCOMPARE(store.readSetting(SettingKey::Slider1, 85), QStringLiteral("85"));
    QCOMPARE(store.readSetting(SettingKey::Option2, 1), QStringLiteral("1"));
    QCOMPARE(store.readSetting(SettingKey::Option1, 0), QStringLiteral("0"));
    QCOMPARE(store.readSetting(SettingKey::Snapshot, false), QStringLiteral("False"));
    QCOMPARE(store.readSetting(SettingKey::Option3, true), QStringLiteral("True"));
    QCOMPARE(store.readSetting(SettingKey::txtRows, "2"), QStringLiteral("2"));
    QCOMPARE(store.readSetting(SettingKey::Extension, QStringLiteral("jpg")), QStringLiteral("jpg"));
    QCOMPARE(store.readSetting(SettingKey::LastFolder, QString()), QString());
    // Reading creates nothing.
    QVERIFY(!QFile::exists(iniFile()));
}

void TestSettingsStore::userStoreIsVeldmarkIniInTheConfigurationFolder()
{
    // The old value, and whether there was one, are kept so that the variable can be put back or
    // removed after the block.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME pointing at the temporary folder, the default store must land at the
    // same path that iniFile() gives.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    {
        // The store is closed at the end of the block, before the variable is restored.
        SettingsStore store;
        QCOMPARE(store.fileName(), iniFile());
        store.writeSetting(SettingKey::txtRows, QStringLiteral("4"));
        store.writeSetting(SettingKey::Option21, QStringLiteral("False"));
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
    const QByteArray bytes = fileBytes(iniFile());
    // The file must begin with the group header and hold each key as a plain key=value line.
    QVERIFY2(bytes.startsWith("[Tessarine]\n"), bytes.constData());
    QVERIFY(bytes.contains("\ntxtRows=4\n"));
    QVERIFY(bytes.contains("\nOption21=False\n"));
}

void TestSettingsStore::writeIsOnDiskBeforeItReturns()
{
    SettingsStore store(iniFile());
    const QString folder = QStringLiteral("/home/ann/Pictures/tiles");
    // Typing a path writes the box's text at every key stroke; each one is on disk at once.
    for (qsizetype typed = 1; typed <= folder.size(); ++typed) {
        // Each prefix of the path is written and then read at once by a fresh reader, so no write
        // may wait for a later flush or for the store to be destroyed.
        store.writeSetting(SettingKey::Text3, folder.left(typed));
        QCOMPARE(valueOnDisk(iniFile(), SettingKey::Text3), folder.left(typed));
    }
    QVERIFY(fileBytes(iniFile()).contains("Text3=/home/ann/Pictures/tiles"));
}

void TestSettingsStore::writeReplacesAndNeverDeletes()
{
    SettingsStore store(iniFile());
    // All fourteen keys are written and then three of them are overwritten. The count below must
    // stay at fourteen, which shows that writes replace keys and never add a second copy.
    for (SettingKey key : kAllKeys)
        store.writeSetting(key, settingKeyName(key) + QStringLiteral(" value"));
    store.writeSetting(SettingKey::Option21, QStringLiteral("False"));
    store.writeSetting(SettingKey::Option22, QStringLiteral("True"));
    // An empty string is written like any other value.
    store.writeSetting(SettingKey::Extension, QString());
    QSettings reader(iniFile(), QSettings::IniFormat);
    reader.beginGroup(QStringLiteral("Tessarine"));
    QCOMPARE(reader.childKeys().size(), kAllKeys.size());
    QCOMPARE(store.readSetting(SettingKey::Option21, true), QStringLiteral("False"));
    QCOMPARE(store.readSetting(SettingKey::Option22, false), QStringLiteral("True"));
    // An empty text is a value like any other: the key stays and its default is not used.
    QCOMPARE(store.readSetting(SettingKey::Extension, "jpg"), QString());
    // A key written once keeps its text, and the integer default 85 is not used.
    QCOMPARE(store.readSetting(SettingKey::Slider1, 85), QStringLiteral("Slider1 value"));
}

void TestSettingsStore::valuesReadBackUnchanged_data()
{
    // Each row holds characters that INI text or QSettings treat specially: a leading "@" as used
    // for stored variants, backslashes, comment marks, group brackets, line breaks, commas, quotes
    // and percent signs. The store must write and read all of them as plain text.
    QTest::addColumn<QString>("value");
    QTest::newRow("every code 1..255") << everyCode1To255();
    QTest::newRow("every code 255..1") << [] {
        QString text = everyCode1To255();
        std::reverse(text.begin(), text.end());
        return text;
    }();
    QTest::newRow("non-ASCII path") << QStringLiteral("/home/zoë/Bilder/Straße/東京 🌸.jpg");
    QTest::newRow("blanks around") << QStringLiteral("  2  ");
    QTest::newRow("comma list") << QStringLiteral("a, b,c");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\" and 'single'");
    QTest::newRow("at sign first") << QStringLiteral("@Variant(\\0\\0\\0\\x7f)");
    QTest::newRow("at sign alone") << QStringLiteral("@");
    QTest::newRow("backslashes") << QStringLiteral("C:\\\\a\\b\\");
    QTest::newRow("semicolon and hash") << QStringLiteral("; not a comment # either");
    QTest::newRow("brackets and equals") << QStringLiteral("[Tessarine]\nkey=value");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\rc\n");
    QTest::newRow("percent") << QStringLiteral("100% %20 %%");
    QTest::newRow("long") << QString(20000, QLatin1Char('x'));
    // Text that looks like a boolean or a number must keep its exact spelling, leading zeros
    // included.
    QTest::newRow("true as text") << QStringLiteral("true");
    QTest::newRow("number as text") << QStringLiteral("007");
}

void TestSettingsStore::valuesReadBackUnchanged()
{
    QFETCH(QString, value);
    {
        SettingsStore writer(iniFile());
        writer.writeSetting(SettingKey::Snapshot, value);
        // A second key written after the odd value shows that the value did not spill into the
        // lines after it.
        writer.writeSetting(SettingKey::txtRows, QStringLiteral("2"));
        // The value is read back through the same store before that store closes.
        QCOMPARE(writer.readSetting(SettingKey::Snapshot, QString()), value);
    }
    // A later run reads the same text from the file, and the neighbouring key is intact.
    SettingsStore reader(iniFile());
    QCOMPARE(reader.readSetting(SettingKey::Snapshot, QString()), value);
    QCOMPARE(reader.readSetting(SettingKey::txtRows, QString()), QStringLiteral("2"));
}

void TestSettingsStore::refusedWriteUnderAFileRaisesAFailure()
{
    test::writeBytes(m_dir->filePath(QStringLiteral("not-a-folder")), QByteArray());
    SettingsStore store(m_dir->filePath(QStringLiteral("not-a-folder/Veldmark.ini")));
    // The folder part of the path is a plain file, so the settings file cannot be created. The
    // failure's description must name the key that was being written.
    const auto failure = failureOf([&] { store.writeSetting(SettingKey::txtRows, QStringLiteral("4")); });
    QVERIFY(failure);
    QVERIFY(failure->description().contains(QStringLiteral("txtRows")));
}

void TestSettingsStore::refusedWriteToAReadOnlyFileRaisesAFailure()
{
    // An effective user id of 0 is root, which can write the file whatever its permissions.
    if (::geteuid() == 0)
        QSKIP("root writes read-only files, so the store cannot be refused this way (see the test under a file)");
    {
        SettingsStore store(iniFile());
        store.writeSetting(SettingKey::txtRows, QStringLiteral("2"));
    }
    // With read permission for the owner only, the file exists and can be read but not written.
    QVERIFY(QFile::setPermissions(iniFile(), QFileDevice::ReadOwner));
    SettingsStore store(iniFile());
    QVERIFY(failureOf([&] { store.writeSetting(SettingKey::txtRows, QStringLiteral("4")); }));
    // The refused value must not reach the file, so the earlier 2 stays.
    QCOMPARE(valueOnDisk(iniFile(), SettingKey::txtRows), QStringLiteral("2"));
}

void TestSettingsStore::storeRecoversAfterARefusedWrite()
{
    // The folder of the file is first blocked by a plain file, then made a real folder.
    const QString folder = m_dir->filePath(QStringLiteral("config"));
    const QString file = folder + QStringLiteral("/Veldmark.ini");
    // A plain file at the folder's path makes the first write fail.
    test::writeBytes(folder, QByteArray());
    SettingsStore store(file);
    QVERIFY(failureOf([&] { store.writeSetting(SettingKey::txtRows, QStringLiteral("4")); }));
    // The refused value is not pretended to be stored.
    QCOMPARE(store.readSetting(SettingKey::txtRows, "2"), QStringLiteral("2"));

    // Once the plain file is replaced by a real folder, the same store object can write again
    // without being created anew.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    store.writeSetting(SettingKey::txtCols, QStringLiteral("5"));
    QCOMPARE(valueOnDisk(file, SettingKey::txtCols), QStringLiteral("5"));
    // The refused txtRows is still absent after the later write succeeds, so nothing from the
    // failed write was kept to be saved later.
    QCOMPARE(store.readSetting(SettingKey::txtRows, "2"), QStringLiteral("2"));
}

void TestSettingsStore::handEditedListReadsAsItsText()
{
    // Unquoted, "jpg, png" is read by QSettings as a list of two strings; the store must still
    // give back the text as it stands in the file.
    test::writeBytes(iniFile(), "[Tessarine]\nExtension=jpg, png\n");
    QCOMPARE(SettingsStore(iniFile()).readSetting(SettingKey::Extension, "jpg"), QStringLiteral("jpg, png"));
}

void TestSettingsStore::keysAreFoundWhateverTheirCase_data()
{
    // fileText is the whole file as written by hand, and stored is what reading the key must give
    // before any write.
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("all small") << QByteArray("[Tessarine]\ntxtrows=5\n") << SettingKey::txtRows << "5";
    QTest::newRow("all capitals") << QByteArray("[Tessarine]\nOPTION22=True\n") << SettingKey::Option22 << "True";
    QTest::newRow("mixed, among others")
        << QByteArray("[Tessarine]\ntxtCols=4\nsLiDeR1=60\nExtension=png\n") << SettingKey::Slider1 << "60";
    // Two spellings of one key, one of them the catalogue's: the catalogue's counts.
    QTest::newRow("the catalogue's spelling first")
        << QByteArray("[Tessarine]\nTXTROWS=8\ntxtRows=6\n") << SettingKey::txtRows << "6";
}

// Keys are names whatever their case: one written by hand in another case is read, and the next write
// replaces it, so the file never holds one key twice.
void TestSettingsStore::keysAreFoundWhateverTheirCase()
{
    QFETCH(QByteArray, fileText);
    QFETCH(SettingKey, key);
    QFETCH(QString, stored);
    test::writeBytes(iniFile(), fileText);
    SettingsStore store(iniFile());
    QCOMPARE(store.readSetting(key, "default"), stored);

    // Writing through the store must replace the hand-written spelling, not add the catalogue's
    // spelling beside it.
    store.writeSetting(key, QStringLiteral("7"));
    QCOMPARE(store.readSetting(key, "default"), QStringLiteral("7"));
    // One spelling is left, the catalogue's; the other keys stay as they were.
    QStringList expected{settingKeyName(key)};
    for (const QByteArray& line : fileText.split('\n')) {
        // The header line holds no "=", so indexOf gives -1 and left(-1) returns the whole line;
        // the contains test below then drops it.
        const QString name = QString::fromLatin1(line.left(line.indexOf('=')));
        // Any spelling of the written key is left out, because only the catalogue's spelling may
        // remain. For the mixed row this leaves txtCols and Extension beside the catalogue's name.
        if (line.contains('=') && name.compare(settingKeyName(key), Qt::CaseInsensitive) != 0)
            expected << name;
    }
    QSettings file(iniFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Tessarine"));
    QStringList keys = file.childKeys();
    // Both lists are sorted because the order of childKeys need not follow the order in the file.
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);
}

void TestSettingsStore::twoCopiesLastWriterWinsAndNoneLosesItsKeys()
{
    // mine stays open while the other copies write, so its later writes must merge with the file
    // as it is then, not rewrite values it held earlier.
    SettingsStore mine(iniFile());
    mine.writeSetting(SettingKey::txtRows, QStringLiteral("2"));
    mine.writeSetting(SettingKey::Slider1, QStringLiteral("70"));
    QVERIFY(writeFromAnotherCopy(iniFile(), SettingKey::txtCols, QStringLiteral("9")));
    QVERIFY(writeFromAnotherCopy(iniFile(), SettingKey::Slider1, QStringLiteral("60")));
    // Only txtRows is written here, and txtCols 9 and Slider1 60 from the other copy must survive
    // this write.
    mine.writeSetting(SettingKey::txtRows, QStringLiteral("3"));

    QCOMPARE(valueOnDisk(iniFile(), SettingKey::txtRows), QStringLiteral("3"));  // mine, written last
    QCOMPARE(valueOnDisk(iniFile(), SettingKey::txtCols), QStringLiteral("9"));  // the other copy's
    QCOMPARE(valueOnDisk(iniFile(), SettingKey::Slider1), QStringLiteral("60")); // the other copy wrote last
    QVERIFY(writeFromAnotherCopy(iniFile(), SettingKey::Slider1, QStringLiteral("55")));
    // The other copy wrote 55 and this store then writes 50, so for the same key the later write
    // wins.
    mine.writeSetting(SettingKey::Slider1, QStringLiteral("50"));
    QCOMPARE(valueOnDisk(iniFile(), SettingKey::Slider1), QStringLiteral("50"));
    QCOMPARE(valueOnDisk(iniFile(), SettingKey::txtCols), QStringLiteral("9"));
}

void TestSettingsStore::readSeesTheOtherCopysWriteAtOnce()
{
    SettingsStore mine(iniFile());
    mine.writeSetting(SettingKey::Extension, QStringLiteral("jpg"));
    // Each read goes to the file, so values written by the other process show up at once without
    // reopening mine.
    QCOMPARE(mine.readSetting(SettingKey::Extension, "jpg"), QStringLiteral("jpg"));
    QVERIFY(writeFromAnotherCopy(iniFile(), SettingKey::Extension, QStringLiteral("png")));
    QCOMPARE(mine.readSetting(SettingKey::Extension, "jpg"), QStringLiteral("png"));
    QVERIFY(writeFromAnotherCopy(iniFile(), SettingKey::Extension, QStringLiteral("gif")));
    QCOMPARE(mine.readSetting(SettingKey::Extension, "jpg"), QStringLiteral("gif"));
}

int main(int argc, char** argv)
{
    // A QCoreApplication is needed in both modes: for applicationFilePath in the test, and for
    // QSettings in the writer copy.
    QCoreApplication app(argc, argv);
    // In writer mode no test runs. The copy writes one setting and exits with 0, or exits with 2
    // when the variable does not split into three parts or names no known key.
    if (qEnvironmentVariableIsSet(kWriterEnvironment)) {
        const QStringList parts = qEnvironmentVariable(kWriterEnvironment).split(QLatin1Char('\n'));
        for (SettingKey key : kAllKeys) {
            if (parts.size() == 3 && settingKeyName(key) == parts.at(1)) {
                SettingsStore(parts.at(0)).writeSetting(key, parts.at(2));
                return 0;
            }
        }
        return 2;
    }
    // The tests are run by hand in place of a test main macro, so that the writer check can come
    // first.
    TestSettingsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingsstore.moc"

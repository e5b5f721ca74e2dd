// The "Slow Method" converter: names and arguments, and whole jobs run by the installed ImageMagick under
// Tessarine's policy (tiles from 0000, sizes, quality, a turned picture cut as displayed, literal "%", nothing
// half-written, hostile files refused).
// A recording script stands in for the converter only where the exact arguments and environment are the point.
#include "engine/converter/converter.h"
#include "services/failure.h"
#include "support/cuttiles.h"
#include "support/environmentguard.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tessarine;

namespace {

// Lists every entry of a folder, including subfolders and hidden entries, sorted by name. This
// lets a leftover staging folder or dot file show up in the comparisons.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A shell script that its owner may run.
void writeScript(const QString& path, const QByteArray& script)
{
    test::writeBytes(path, script);
    // setPermissions replaces every permission bit, so the group and others get none.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// The slots that need ImageMagick skip when initTestCase found no installed converter. The other
// slots use only the static name builders or a recording shell script.
class TestConverter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outputPattern_data();
    void outputPattern();
    void firstTileName();
    void inputArgument_data();
    void inputArgument();
    void argumentsKeepTheTextsAsTyped();
    void noConverterInstalled();
    void relativeSearchPathEntriesAreIgnored();
    void unpreparedConverterRunsNothing();
    void recordedRunGetsArgumentsAndPolicy();
    void policyReachesTheConverterOnly_data();
    void policyReachesTheConverterOnly();
    void splitsWithImageMagick_data();
    void splitsWithImageMagick();
    void turnedPictureIsCutAsDisplayed();
    void failedJobLeavesNothing();
    void oldFirstTileIsNoSuccess();
    void tilesThatCannotAllBeMovedLeaveNone();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void removeDeletesThePolicy();

private:
    // Path of the installed ImageMagick, found once before any slot runs; it is empty when none is
    // installed.
    QString m_magick;
};

void TestConverter::initTestCase()
{
    m_magick = test::installedImageMagick();
}

// outputPattern joins the folder and base with exactly one separator and appends "_%04d.jpg" for
// the converter's tile numbering. Every "%" already in the folder or base is doubled so the
// converter reads it literally, while "[w]" passes unchanged.
void TestConverter::outputPattern_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("plain") << "/out" << "holiday" << "/out/holiday_%04d.jpg";
    QTest::newRow("folder ends in separator") << "/out/" << "holiday" << "/out/holiday_%04d.jpg";
    QTest::newRow("percent in folder") << "/a%d/50%" << "x" << "/a%%d/50%%/x_%04d.jpg";
    QTest::newRow("percent in base") << "/out" << "100%[w]" << "/out/100%%[w]_%04d.jpg";
    QTest::newRow("empty base") << "/out" << "" << "/out/_%04d.jpg";
}

void TestConverter::outputPattern()
{
    QFETCH(QString, folder);
    QFETCH(QString, base);
    QFETCH(QString, pattern);
    QCOMPARE(Converter::outputPattern(folder, base), pattern);
}

// firstTileName names the real file of tile 0000, so it does no "%" doubling, unlike the pattern.
void TestConverter::firstTileName()
{
    QCOMPARE(Converter::firstTileName(QStringLiteral("/out/"), QStringLiteral("my")), QStringLiteral("/out/my_0000.jpg"));
    QCOMPARE(Converter::firstTileName(QStringLiteral("/50%"), QStringLiteral("a%d")), QStringLiteral("/50%/a%d_0000.jpg"));
}

// A relative path that begins like an option, a coder prefix or an @ file list gets "./" in front,
// so the converter reads it as a file name. Absolute paths pass unchanged.
void TestConverter::inputArgument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("argument");
    QTest::newRow("absolute") << "/pics/holiday.jpg" << "/pics/holiday.jpg";
    QTest::newRow("looks like an option") << "-write.jpg" << "./-write.jpg";
    QTest::newRow("looks like a coder") << "msl:evil.jpg" << "./msl:evil.jpg";
    QTest::newRow("looks like a file list") << "@list.jpg" << "./@list.jpg";
}

void TestConverter::inputArgument()
{
    QFETCH(QString, path);
    QFETCH(QString, argument);
    QCOMPARE(Converter::inputArgument(path), argument);
}

// arguments keeps a fixed order: input, -auto-orient, -crop with the column and row texts exactly
// as given around "x" and "@", -quality, then the output pattern. Checking the counts is left to
// convertJob.
void TestConverter::argumentsKeepTheTextsAsTyped()
{
    QCOMPARE(Converter::arguments(QStringLiteral("/p/h.jpg"), QStringLiteral("3"), QStringLiteral(" 2abc"), 91,
                                  QStringLiteral("/o/h_%04d.jpg")),
             QStringList({"/p/h.jpg", "-auto-orient", "-crop", "3x 2abc@", "-quality", "91", "/o/h_%04d.jpg"}));
}

// PATH names only an empty folder and TESSARINE_CONVERTER is unset, so nothing is found.
// locateProgram then throws FileNotFound and leaves the converter unprepared.
void TestConverter::noConverterInstalled()
{
    const test::EnvironmentGuard path("PATH");
    const test::EnvironmentGuard chosen("TESSARINE_CONVERTER");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    qunsetenv("TESSARINE_CONVERTER");
    QVERIFY(Converter::findInstalledConverter().isEmpty());
    Converter converter;
    const auto failure = failureOf([&] { converter.locateProgram(); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), FailureNumber::FileNotFound);
    QVERIFY(!converter.isPrepared());
}

void TestConverter::relativeSearchPathEntriesAreIgnored()
{
    // A program named convert in the current folder is never taken for the installed converter.
    const test::EnvironmentGuard path("PATH");
    const test::EnvironmentGuard chosen("TESSARINE_CONVERTER");
    qunsetenv("TESSARINE_CONVERTER");
    QTemporaryDir here;
    const QString planted = here.filePath(QStringLiteral("convert"));
    writeScript(planted, "#!/bin/sh\nexit 0\n");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    // Every entry here is relative: two empty ones, "." and "bin". All must be skipped, so the
    // planted convert in the current folder is never found.
    qputenv("PATH", "::.:bin");
    const QString found = Converter::findInstalledConverter();
    // The current folder is put back before the QCOMPARE. A failing comparison returns at once and
    // would otherwise leave the run inside the temporary folder.
    QDir::setCurrent(previous);
    QCOMPARE(found, QString());
}

// setProgram without writePolicy leaves the converter unprepared. convertJob must then return
// false without starting the script, and the missing marker file proves the script never ran.
void TestConverter::unpreparedConverterRunsNothing()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString script = dir.filePath(QStringLiteral("fake-convert"));
    writeScript(script, "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 40, 20);

    Converter converter;
    converter.setProgram(script); // a program but no policy: the job must not run
    QVERIFY(!converter.convertJob({picture, dir.path(), "p", "2", "1", 80}, nullptr, {}, 0, 1));
    QVERIFY(!QFile::exists(marker));
}

// The script logs each argument on its own line. It then logs the link target of its first
// argument, the MAGICK_CONFIGURE_PATH it was given and the policy.xml from that path's first
// entry. Last, it writes tile 0000 from the final argument, turning "%%" into "%" and "%04d" into
// "0000".
void TestConverter::recordedRunGetsArgumentsAndPolicy()
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    const QString script = dir.filePath(QStringLiteral("fake-convert"));
    // Records its arguments and the policy it was given, then writes a first tile like the real one would.
    writeScript(script, "#!/bin/sh\n"
                        "rec='" + QFile::encodeName(record) + "'\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec\"; done\n"
                        "printf 'LINK=%s\\n' \"$(readlink \"$1\")\" >> \"$rec\"\n"
                        "printf 'CONFIG=%s\\n' \"$MAGICK_CONFIGURE_PATH\" >> \"$rec\"\n"
                        "cat \"${MAGICK_CONFIGURE_PATH%%:*}/policy.xml\" >> \"$rec\"\n"
                        "for last; do :; done\n"
                        "out=$(printf '%s' \"$last\" | sed 's/%%/%/g; s/%04d/0000/')\n"
                        "printf 'tile' > \"$out\"\n");
    // The output folder name holds a space and a "%", so the move of the tile into it must cope
    // with both.
    const QString out = dir.filePath(QStringLiteral("out 50%"));
    QVERIFY(QDir().mkpath(out));
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("my.trip.jpg")), 60, 40);

    const test::EnvironmentGuard chosen("TESSARINE_CONVERTER");
    const test::EnvironmentGuard config("MAGICK_CONFIGURE_PATH");
    qputenv("TESSARINE_CONVERTER", QFile::encodeName(script));
    qunsetenv("MAGICK_CONFIGURE_PATH");
    Converter converter;
    // TESSARINE_CONVERTER names the program directly, so locateProgram takes the script without
    // searching PATH.
    converter.locateProgram();
    QCOMPARE(converter.program(), script);
    converter.writePolicy();
    QVERIFY(converter.isPrepared());

    // Three columns, two rows and quality 91 produce the "3x2@" and "91" arguments that are
    // checked below.
    QVERIFY(converter.convertJob({picture, out, "my", "3", "2", 91}, nullptr, {}, 0, 1));
    QVERIFY(QFile::exists(out + "/my_0000.jpg"));
    QVERIFY(!qEnvironmentVariableIsSet("MAGICK_CONFIGURE_PATH")); // our own environment is as it was

    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The converter sees the job and the staging folder through plain names in the private folder.
    const QString privateFolder = converter.policyFolder();
    // The converter never sees the user's names. The input is job-1.jpg in the private folder and
    // the output pattern points into tiles-1 there, so spaces and "%" in the real names never
    // reach its command line.
    QCOMPARE(lines.mid(0, 7), QStringList({privateFolder + "/job-1.jpg", "-auto-orient", "-crop", "3x2@", "-quality",
                                           "91", privateFolder + "/tiles-1/tile_%04d.jpg"}));
    // readlink shows that job-1.jpg was a symbolic link to the real picture while the script ran.
    QCOMPARE(lines[7], "LINK=" + picture);
    // The search path holds only the private folder because MAGICK_CONFIGURE_PATH was unset before
    // the run.
    QCOMPARE(lines[8], "CONFIG=" + privateFolder);
    const QString policy = lines.mid(9).join(QLatin1Char('\n'));
    // The written policy denies every coder and every delegate, refuses "@" file lists and has an
    // entry named memory.
    QVERIFY(policy.contains(R"(<policy domain="coder" rights="none" pattern="*"/>)"));
    QVERIFY(policy.contains(R"(<policy domain="delegate" rights="none" pattern="*"/>)"));
    QVERIFY(policy.contains(R"(<policy domain="path" rights="none" pattern="@*"/>)"));
    QVERIFY(policy.contains(R"(name="memory")"));
    // No staging folder is left in the output folder, and no link in the private one.
    QCOMPARE(filesIn(out), QStringList({"my_0000.jpg"}));
    QCOMPARE(filesIn(privateFolder), QStringList({"policy.xml"}));
}

void TestConverter::policyReachesTheConverterOnly_data()
{
    QTest::addColumn<QByteArray>("userSearchPath"); // null: the user has not set MAGICK_CONFIGURE_PATH
    QTest::newRow("not set") << QByteArray();
    QTest::newRow("set by the user") << QByteArray("/home/someone/magick");
}

void TestConverter::policyReachesTheConverterOnly()
{
    QFETCH(QByteArray, userSearchPath);
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    const QString script = dir.filePath(QStringLiteral("fake-convert"));
    // Records the search path it was given, takes a few of the runner's wait cycles, then writes a first tile.
    writeScript(script, "#!/bin/sh\n"
                        "printf '%s' \"$MAGICK_CONFIGURE_PATH\" > '" + QFile::encodeName(record) + "'\n"
                        "sleep 0.5\n"
                        "for last; do :; done\n"
                        "printf 'tile' > \"$(printf '%s' \"$last\" | sed 's/%04d/0000/')\"\n");
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 60, 40);

    const test::EnvironmentGuard config("MAGICK_CONFIGURE_PATH");
    if (userSearchPath.isNull())
        qunsetenv("MAGICK_CONFIGURE_PATH");
    else
        qputenv("MAGICK_CONFIGURE_PATH", userSearchPath);
    Converter converter;
    converter.setProgram(script);
    converter.writePolicy();

    // Tessarine's own environment, looked at while the runner waits for the converter (its wait lets timers run).
    QList<QByteArray> seenDuringRun;
    // The timer fires every 20 ms while convertJob waits. The script's half-second sleep gives it
    // several chances to catch the policy path in Tessarine's own environment.
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
        seenDuringRun << (qEnvironmentVariableIsSet("MAGICK_CONFIGURE_PATH") ? qgetenv("MAGICK_CONFIGURE_PATH")
                                                                             : QByteArray());
    });
    look.start(20);
    QVERIFY(converter.convertJob({picture, dir.path(), "p", "2", "1", 80}, nullptr, {}, 0, 1));
    look.stop();

    // At least one look must have happened, or the loop below would pass without checking
    // anything.
    QVERIFY(!seenDuringRun.isEmpty());
    for (const QByteArray& seen : seenDuringRun) {
        QCOMPARE(seen, userSearchPath);
        // A null and an empty QByteArray compare equal, so isNull is compared as well to tell an
        // unset variable from one set to nothing.
        QCOMPARE(seen.isNull(), userSearchPath.isNull());
    }
    // After the run the variable is set exactly when the user had set it, and it holds the user's
    // value.
    QCOMPARE(qEnvironmentVariableIsSet("MAGICK_CONFIGURE_PATH"), !userSearchPath.isNull());
    QCOMPARE(qgetenv("MAGICK_CONFIGURE_PATH"), userSearchPath);
    // The converter itself gets the policy folder first, then whatever the user named.
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QByteArray policyFolder = QFile::encodeName(converter.policyFolder());
    // The child's search path is the policy folder alone, or the policy folder, a colon and the
    // user's path. Either way, Tessarine's policy comes first.
    QCOMPARE(recorded.readAll(), userSearchPath.isNull() ? policyFolder : policyFolder + ':' + userSearchPath);
}

// Dots, spaces, non-ASCII letters, "%" with format-like text, brackets and a coder-like prefix
// must all come through to the real tile names unchanged.
void TestConverter::splitsWithImageMagick_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("base");
    QTest::newRow("plain") << "out" << "holiday.jpg" << "holiday";
    QTest::newRow("several dots") << "out" << "my.trip.2020.jpg" << "my";
    QTest::newRow("spaces and non-ASCII") << "Übersicht und Fotos" << "Été à Malmö.jpg" << "Été à Malmö";
    QTest::newRow("percent") << "100% %d done" << "50%off %04d [1].jpg" << "50%off %04d [1]";
    QTest::newRow("looks like a coder") << "out" << "msl:x.jpg" << "msl:x";
}

void TestConverter::splitsWithImageMagick()
{
    if (m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    QFETCH(QString, folderName);
    QFETCH(QString, fileName);
    QFETCH(QString, base);
    QTemporaryDir dir;
    const QString out = dir.filePath(folderName);
    QVERIFY(QDir().mkpath(out));
    const QString picture = test::writeTestJpeg(dir.filePath(fileName), 600, 400);

    Converter converter;
    converter.locateProgram();
    converter.writePolicy();
    // A 600×400 picture cut into 3 columns and 2 rows gives six tiles of 200×200. Each must be
    // named in order from 0000 and written at quality 40, as read back by magickJpegQuality.
    QVERIFY(converter.convertJob({picture, out, base, "3", "2", 40}, nullptr, {}, 0, 1));

    const QStringList expected = test::tileNames(base, 0, 6);
    QCOMPARE(filesIn(out), expected);
    for (const QString& name : expected) {
        const QImage tile(out + QLatin1Char('/') + name);
        QCOMPARE(tile.size(), QSize(200, 200));
        QCOMPARE(test::magickJpegQuality(out + QLatin1Char('/') + name), 40);
    }
}

// A picture stored 4:3 and shown turned a quarter clockwise (EXIF orientation 6) is cut as it is shown: each
// tile is its cell of the displayed picture, numbered along the displayed top band, with no orientation left to
// apply, and the ICC profile is kept.
void TestConverter::turnedPictureIsCutAsDisplayed()
{
    if (m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    test::JpegFixtureOptions fixture;
    fixture.exifOrientation = 6;
    fixture.icc = test::fakeIccProfile();
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("turned.jpg")), 160, 120, fixture);
    // The expected view is the stored picture turned 90 degrees, so 160×120 becomes 120×160.
    const QImage displayed = test::decodeJpeg(picture).transformed(QTransform().rotate(90));
    QCOMPARE(displayed.size(), QSize(120, 160));

    Converter converter;
    converter.locateProgram();
    converter.writePolicy();
    // Two by two cells of the 120×160 view are 60×80 each. Tile k sits at column k % 2 and row k /
    // 2, so tile 1 is the top right cell at x 60, y 0 and tile 2 starts at x 0, y 80.
    QVERIFY(converter.convertJob({picture, out, "turned", "2", "2", 95}, nullptr, {}, 0, 1));
    QCOMPARE(filesIn(out), test::tileNames("turned", 0, 4));
    for (int k = 0; k < 4; ++k) {
        const QString name = out + QStringLiteral("/turned_000%1.jpg").arg(k);
        const test::JpegFileInfo info = test::readJpegInfo(name);
        // Orientation 1 means no turn is left for a viewer to apply, so the tile's pixels are
        // already upright.
        QCOMPARE(info.orientation, 1);
        QCOMPARE(info.icc, fixture.icc);
        const QImage tile = test::decodeJpeg(name).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(tile.size(), QSize(60, 80));
        const QImage cell = displayed.copy(k % 2 * 60, k / 2 * 80, 60, 80).convertToFormat(QImage::Format_RGB32);
        qint64 difference = 0;
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                const QRgb a = tile.pixel(x, y);
                const QRgb b = cell.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
            }
        // The mean absolute difference per colour channel must stay below 8 out of 255, which
        // leaves room for the loss from re-encoding at quality 95.
        const double mean = double(difference) / (3.0 * tile.width() * tile.height());
        QVERIFY2(mean < 8, qPrintable(QStringLiteral("%1: mean difference %2").arg(name).arg(mean)));
    }
}

// Several refused jobs share one output folder, which must still be empty after all of them.
void TestConverter::failedJobLeavesNothing()
{
    if (m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir dir;
    const QString notPicture = dir.filePath(QStringLiteral("notes.jpg"));
    test::writeBytes(notPicture, "this is no picture\n");
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    Converter converter;
    converter.locateProgram();
    converter.writePolicy();
    // A text file named .jpg is no picture, so convertJob reports false.
    QVERIFY(!converter.convertJob({notPicture, out, "notes", "2", "2", 85}, nullptr, {}, 0, 1));
    // A geometry the converter refuses (the row check accepts "2abc").
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 60, 40);
    QVERIFY(!converter.convertJob({picture, out, "p", "3", "2abc", 85}, nullptr, {}, 0, 1));
    // Texts the row check accepts but the converter would read as something else than a count (an offset, a
    // fraction) are never handed to it.
    for (const char* text : {"+3", " 3", "3.5", "-2"}) {
        QVERIFY(!converter.convertJob({picture, out, "p", "3", QString::fromLatin1(text), 85}, nullptr, {}, 0, 1));
        QVERIFY(!converter.convertJob({picture, out, "p", QString::fromLatin1(text), "2", 85}, nullptr, {}, 0, 1));
    }
    // A job file that is gone, and an output folder that does not exist.
    QVERIFY(!converter.convertJob({dir.filePath("gone.jpg"), out, "gone", "2", "2", 85}, nullptr, {}, 0, 1));
    // An output folder that does not exist also makes the job fail before any tile is written.
    QVERIFY(!converter.convertJob({picture, dir.filePath("nowhere"), "p", "2", "2", 85}, nullptr, {}, 0, 1));
    QCOMPARE(filesIn(out), QStringList());
}

// When the converter fails, a tile 0000 left in the output folder by an earlier run is not taken
// as this run's result. Its bytes stay as they were written.
void TestConverter::oldFirstTileIsNoSuccess()
{
    if (m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir dir;
    const QString notPicture = dir.filePath(QStringLiteral("holiday.jpg"));
    test::writeBytes(notPicture, "broken");
    test::writeBytes(dir.filePath(QStringLiteral("holiday_0000.jpg")), "an earlier run's tile");

    Converter converter;
    converter.locateProgram();
    converter.writePolicy();
    QVERIFY(!converter.convertJob({notPicture, dir.path(), "holiday", "2", "2", 85}, nullptr, {}, 0, 1));
    QFile old(dir.filePath(QStringLiteral("holiday_0000.jpg")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an earlier run's tile"));
}

void TestConverter::tilesThatCannotAllBeMovedLeaveNone()
{
    // The name of the third tile is taken by a folder: the tiles moved before it are removed again, the others
    // are never moved, and an old tile of a later name stays as it was.
    if (m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir dir;
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 90, 60);
    const QString out = dir.filePath(QStringLiteral("out"));
    // A folder with an entry inside takes the name p_0002.jpg, so the third tile cannot be moved
    // there.
    QVERIFY(QDir().mkpath(out + QStringLiteral("/p_0002.jpg/inside")));
    test::writeBytes(out + QStringLiteral("/p_0004.jpg"), "an earlier run's tile");

    Converter converter;
    converter.locateProgram();
    converter.writePolicy();
    // Three columns and two rows would give p_0000 to p_0005. Afterwards only the blocking folder
    // and the old p_0004 remain: p_0000 and p_0001 were taken back, and p_0003 and p_0005 never
    // arrived.
    QVERIFY(!converter.convertJob({picture, out, "p", "3", "2", 85}, nullptr, {}, 0, 1));
    QCOMPARE(filesIn(out), QStringList({"p_0002.jpg", "p_0004.jpg"}));
    QFile old(out + QStringLiteral("/p_0004.jpg"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an earlier run's tile"));
}

// Each row is a file named photo.jpg whose content is another format. The flag marks the one row
// that the installed converter draws when no policy is given.
void TestConverter::hostileFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("plainConverterReadsIt");
    QTest::newRow("svg") << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                                       R"(<rect width="40" height="40" fill="red"/></svg>)")
                         << true;
    QTest::newRow("svg reading a local file")
        << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                      R"(width="40" height="40"><image xlink:href="text:/etc/passwd" width="40" height="40"/></svg>)")
        << false;
    QTest::newRow("mvg") << QByteArray("push graphic-context\nviewbox 0 0 40 40\nfill red\n"
                                       "image over 0,0 0,0 'label:@/etc/passwd'\npop graphic-context\n")
                         << false;
    QTest::newRow("postscript") << QByteArray("%!PS-Adobe-3.0\n/Times findfont 12 scalefont setfont\n"
                                              "10 10 moveto (x) show showpage\n")
                                << false;
    QTest::newRow("msl") << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><image><read filename="/etc/hosts"/>)"
                                       R"(<write filename="/tmp/x.png"/></image>)")
                         << false;
}

void TestConverter::hostileFilesAreRefused()
{
    if (m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    QFETCH(QByteArray, content);
    QFETCH(bool, plainConverterReadsIt);
    QTemporaryDir dir;
    const QString hostile = dir.filePath(QStringLiteral("photo.jpg"));
    test::writeBytes(hostile, content);

    // For the flagged row the converter runs with neither the policy nor Tessarine's arguments. If
    // it cannot draw the file even then, the refusal below would prove nothing, so the row is
    // skipped.
    if (plainConverterReadsIt) {
        // The fixture is real: without Tessarine's policy the installed converter draws it.
        QTemporaryDir plain;
        QProcess run;
        run.start(m_magick, {hostile, plain.filePath(QStringLiteral("drawn.png"))});
        run.waitForFinished();
        if (!QFile::exists(plain.filePath(QStringLiteral("drawn.png"))))
            QSKIP("the installed converter cannot draw this format at all");
    }

    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    Converter converter;
    converter.locateProgram();
    converter.writePolicy();
    // With the policy in place the job must fail and write nothing into the output folder.
    QVERIFY(!converter.convertJob({hostile, out, "photo", "2", "2", 85}, nullptr, {}, 0, 1));
    QCOMPARE(filesIn(out), QStringList());
}

// writePolicy works without locateProgram and creates the private folder with policy.xml. remove
// deletes the whole folder and leaves policyFolder empty.
void TestConverter::removeDeletesThePolicy()
{
    Converter converter;
    converter.writePolicy();
    const QString folder = converter.policyFolder();
    QVERIFY(QFile::exists(folder + QStringLiteral("/policy.xml")));
    converter.remove();
    QVERIFY(!QFile::exists(folder));
    QVERIFY(converter.policyFolder().isEmpty());
}

// Runs every private slot without a GUI application; the .moc include adds the meta-object code
// for the class declared here.
QTEST_GUILESS_MAIN(TestConverter)
#include "test_converter.moc"

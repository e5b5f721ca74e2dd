// tessarine-split on batches as they come in practice: a folder cut twice with --beside (the first run's tiles are
// not cut again), a picture named twice, pictures whose tiles would collide and the hint that keeps them apart,
// lists of paths on standard input or in a file (NUL-separated names with blanks and line breaks), dry runs that
// write nothing but say what a real run then does, and runs ended by a stop signal that still leave a manifest.

#include "engine/output/tilenametemplate.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"
#include "support/splitprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// The file names of a manifest's pictures, in its order, and their statuses.
QStringList pathsOf(const QJsonObject& manifest)
{
    QStringList paths;
    for (const QJsonValue& picture : manifest[QStringLiteral("pictures")].toArray())
        paths << picture[QStringLiteral("path")].toString();
    return paths;
}

// True once a run of pictures cut one after the other is in the middle: a picture's tiles are in place and the
// next one's unfinished tiles (hidden) are in the output folder.
bool inTheMiddle(const QString& out)
{
    const QStringList entries = entriesIn(out);
    const auto hidden = [](const QString& name) { return name.startsWith(QLatin1Char('.')); };
    return std::any_of(entries.begin(), entries.end(), hidden) &&
           !std::all_of(entries.begin(), entries.end(), hidden);
}

} // namespace

class TestCliBatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tileNamesAreRecognised_data();
    void tileNamesAreRecognised();
    void secondRunSkipsTheTilesOfTheFirst_data();
    void secondRunSkipsTheTilesOfTheFirst();
    void theSameFileIsCutOnce_data();
    void theSameFileIsCutOnce();
    void collisionHintSeparatesThePictures_data();
    void collisionHintSeparatesThePictures();
    void pathsFromAList_data();
    void pathsFromAList();
    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void stoppedRunStillWritesItsManifest_data();
    void stoppedRunStillWritesItsManifest();

private:
    QTemporaryDir m_pictures;
    QString m_big;
};

void TestCliBatch::initTestCase()
{
    QVERIFY2(QFileInfo(splitProgram()).isExecutable(), "TESSARINE_BIN_DIR must name the folder of the built programs");
}

void TestCliBatch::tileNamesAreRecognised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("tile");
    const QString base = TileNameTemplate::defaultText();
    QTest::newRow("default") << base << "IMG_0001.jpg" << "IMG_0001_0001.jpg" << true;
    QTest::newRow("five digits") << base << "IMG_0001.jpg" << "IMG_0001_10000.jpg" << true;
    QTest::newRow("converter's first") << base << "a.jpg" << "a_0000.jpg" << true;
    QTest::newRow("three digits") << base << "IMG_0001.jpg" << "IMG_0001_001.jpg" << false;
    QTest::newRow("another picture's") << base << "IMG_0001.jpg" << "IMG_0002_0001.jpg" << false;
    QTest::newRow("the picture itself") << base << "IMG_0001.jpg" << "IMG_0001.jpg" << false;
    QTest::newRow("base of two dots") << base << "holiday.2020.jpg" << "holiday_0003.jpg" << true;
    QTest::newRow("other extension") << base << "a.jpg" << "a_0001.jpeg" << false;
    QTest::newRow("row and col") << "{stem}_r{row}c{col}" << "b.x.jpg" << "b.x_r12c3.jpg" << true;
    QTest::newRow("row 0") << "{stem}_r{row}c{col}" << "b.jpg" << "b_r0c3.jpg" << false;
    QTest::newRow("leading zero") << "{stem}_r{row}c{col}" << "b.jpg" << "b_r1c03.jpg" << false;
    QTest::newRow("own extension") << "t{n}.JPEG" << "a.jpg" << "t0001.JPEG" << true;
    QTest::newRow("own extension, more added") << "t{n}.JPEG" << "a.jpg" << "t0001.JPEG.jpg" << false;
    QTest::newRow("digits after the base") << "{base}{n}" << "a1.jpg" << "a10001.jpg" << true;
    QTest::newRow("number first") << "{n}_{base}" << "a.jpg" << "0001_a.jpg" << true;
}

void TestCliBatch::tileNamesAreRecognised()
{
    QFETCH(QString, text);
    QFETCH(QString, picture);
    QFETCH(QString, file);
    QFETCH(bool, tile);
    const TileNameTemplate names(text);
    QCOMPARE(names.namesTileOf(file, QStringLiteral("/p/") + picture), tile);
    if (tile)
        QVERIFY(file.startsWith(names.fixedStart(QStringLiteral("/p/") + picture)));
}

void TestCliBatch::secondRunSkipsTheTilesOfTheFirst_data()
{
    QTest::addColumn<QStringList>("first");  // options of the first run, with --beside photos
    QTest::addColumn<QStringList>("second"); // options of the second run, with --beside
    QTest::addColumn<QString>("target");     // what the second run cuts
    QTest::addColumn<int>("skipped");        // files its note says it left out; 0: no note
    QTest::addColumn<int>("files");          // files in photos afterwards
    QTest::newRow("default names") << QStringList() << QStringList() << "photos" << 12 << 14;
    QTest::newRow("tiles of another grid") << QStringList{"-r", "4", "-c", "4"} << QStringList() << "photos" << 32
                                           << 34;
    const QStringList own{"--name", "{stem}-r{row}c{col}"};
    QTest::newRow("own template") << own << own << "photos" << 12 << 14;
    QTest::newRow("--include-tiles") << QStringList() << QStringList{"--include-tiles"} << "photos" << 0
                                     << 14 + 12 * 6;
    QTest::newRow("quiet") << QStringList() << QStringList{"-q"} << "photos" << 0 << 14;
    QTest::newRow("a tile named directly") << QStringList() << QStringList() << "photos/IMG_0001_0002.jpg" << 0
                                           << 20;
}

void TestCliBatch::secondRunSkipsTheTilesOfTheFirst()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, target);
    QFETCH(int, skipped);
    QFETCH(int, files);
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir("photos"));
    writeTestJpeg(work.filePath("photos/IMG_0001.jpg"), 120, 80);
    writeTestJpeg(work.filePath("photos/IMG_0002.jpg"), 120, 80);
    QCOMPARE(runSplit(QStringList{"--beside"} + first + QStringList{"photos"}, work.path()).exitCode, 0);
    const SplitRun run = runSplit(QStringList{"--beside"} + second + QStringList{target}, work.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errLines.isEmpty(), qPrintable(run.errLines.join('\n')));
    if (skipped > 0)
        QVERIFY2(run.out.startsWith(QString("%1 files left out: tiles of other pictures in the same folder "
                                            "(--include-tiles cuts them too).\n")
                                        .arg(skipped)),
                 qPrintable(run.out));
    else
        QVERIFY2(!run.out.contains("left out"), qPrintable(run.out));
    QCOMPARE(filesIn(work.filePath("photos")).size(), files);
    // Tiles of tiles are there only when asked for.
    const bool tilesOfTiles = QFileInfo::exists(work.filePath("photos/IMG_0001_0002_0001.jpg"));
    QCOMPARE(tilesOfTiles, second.contains("--include-tiles") || target.endsWith(".jpg"));
}

void TestCliBatch::theSameFileIsCutOnce_data()
{
    QTest::addColumn<QStringList>("paths"); // in the pictures' folder, which holds p.jpg and z.jpg, a link to it
    QTest::newRow("one file twice") << QStringList{"p.jpg", "p.jpg"};
    QTest::newRow("its folder, then the file") << QStringList{".", "p.jpg"};
    QTest::newRow("the file, then its folder") << QStringList{"p.jpg", "../in"};
    QTest::newRow("a link to it") << QStringList{"p.jpg", "z.jpg"};
}

void TestCliBatch::theSameFileIsCutOnce()
{
    QFETCH(QStringList, paths);
    QTemporaryDir root;
    QDir(root.path()).mkdir("in");
    QDir(root.path()).mkdir("out");
    writeTestJpeg(root.filePath("in/p.jpg"), 60, 40);
    QVERIFY(QFile::link("p.jpg", root.filePath("in/z.jpg")));
    const SplitRun run = runSplit(QStringList{"-o", root.filePath("out")} + paths, root.filePath("in"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errLines.isEmpty(), qPrintable(run.errLines.join('\n')));
    QCOMPARE(run.out, QString("1 of 1 picture split, 6 tiles written.\n"));
    QCOMPARE(filesIn(root.filePath("out")), tileNames("p", 1, 6));
}

void TestCliBatch::collisionHintSeparatesThePictures_data()
{
    // %O is a fresh output folder for each run.
    QTest::addColumn<QStringList>("pictures");   // made below the working folder
    QTest::addColumn<QStringList>("options");    // of the run whose later picture is refused
    QTest::addColumn<QString>("hint");           // the end of the refusal
    QTest::addColumn<QStringList>("separating"); // options that follow the hint and cut both; none: no such run
    QTest::newRow("same base, other stems")
        << QStringList{"2024.07.15 beach.jpg", "2024.07.16 park.jpg"} << QStringList{"-o", "%O"}
        << "; choose other names with --name, e.g. {stem}_{n}" << QStringList{"-o", "%O", "--name", "{stem}_{n}"};
    QTest::newRow("one name in two folders")
        << QStringList{"one/photo.jpg", "two/photo.jpg"} << QStringList{"-o", "%O"}
        << "; both are called \"photo\": use --beside, or an output folder per picture" << QStringList{"--beside"};
    QTest::newRow("one stem, two extensions")
        << QStringList{"photo.jpg", "photo.jpeg"} << QStringList{"--beside"}
        << "; both are called \"photo\": use an output folder per picture (--out)" << QStringList();
}

void TestCliBatch::collisionHintSeparatesThePictures()
{
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, options);
    QFETCH(QString, hint);
    QFETCH(QStringList, separating);
    QTemporaryDir work, out, separated;
    for (const QString& picture : pictures) {
        QDir(work.path()).mkpath(QFileInfo(picture).path());
        writeTestJpeg(work.filePath(picture), 90, 60);
    }
    const SplitRun run = runSplit(options.replaceInStrings("%O", out.path()) + pictures, work.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("tessarine-split: " + pictures[1] + ": not cut: ") &&
                 run.errLines[0].endsWith(hint),
             qPrintable(run.errLines[0]));
    if (separating.isEmpty())
        return;
    const SplitRun again = runSplit(separating.replaceInStrings("%O", separated.path()) + pictures, work.path());
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains("2 of 2 pictures split, 12 tiles written."), qPrintable(again.out));
}

void TestCliBatch::pathsFromAList_data()
{
    // The working folder holds "a b.jpg", "new\nline.jpg", " lead.jpg" and "plain.jpg".
    QTest::addColumn<QByteArray>("input");    // standard input
    QTest::addColumn<QByteArray>("list");     // list.txt, when not empty
    QTest::addColumn<QStringList>("options"); // before the manifest and output options
    QTest::addColumn<QStringList>("cut");     // the manifest's pictures, in order
    QTest::newRow("NUL-separated on standard input")
        << QByteArray("a b.jpg\0new\nline.jpg\0 lead.jpg\0", 31) << QByteArray() << QStringList{"--from", "-", "--null"}
        << QStringList{"a b.jpg", "new\nline.jpg", " lead.jpg"};
    QTest::newRow("lines of a file, CRLF and empty ones too")
        << QByteArray() << QByteArray("a b.jpg\r\n lead.jpg\n\nplain.jpg") << QStringList{"--from", "list.txt"}
        << QStringList{"a b.jpg", " lead.jpg", "plain.jpg"};
    QTest::newRow("after the PATHs typed") << QByteArray("a b.jpg\0", 8) << QByteArray()
                                           << QStringList{"plain.jpg", "--from", "-", "--null"}
                                           << QStringList{"plain.jpg", "a b.jpg"};
    QTest::newRow("an empty list") << QByteArray() << QByteArray() << QStringList{"--from", "-"} << QStringList();
}

void TestCliBatch::pathsFromAList()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, list);
    QFETCH(QStringList, options);
    QFETCH(QStringList, cut);
    QTemporaryDir in, out;
    for (const char* name : {"a b.jpg", "new\nline.jpg", " lead.jpg", "plain.jpg"})
        writeTestJpeg(in.filePath(name), 60, 40);
    if (!list.isEmpty())
        writeBytes(in.filePath("list.txt"), list);
    const QString manifest = out.filePath("run.json");
    const SplitRun run = runSplit(options + QStringList{"-o", out.path(), "--manifest", manifest}, in.path(), input);
    if (cut.isEmpty()) {
        // Nothing to cut is no usage error: the list may come from a search that found nothing.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errLines, QStringList{"tessarine-split: no .jpg or .jpeg pictures found"});
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(pathsOf(readManifest(manifest)), cut);
    for (const QString& picture : cut)
        QVERIFY2(QFileInfo::exists(out.filePath(picture.section('.', 0, 0) + "_0006.jpg")), qPrintable(picture));
}

void TestCliBatch::dryRunWritesNothing_data()
{
    // p.jpg is stored 300 x 200; %O is the output folder.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("existing"); // files in the output folder beforehand
    QTest::addColumn<int>("orientation");      // p.jpg's EXIF orientation, 0: none
    QTest::addColumn<QString>("line");         // what the dry run says of p.jpg; "": it fails, as the cut does
    QTest::newRow("fast") << QStringList() << QStringList() << 0
                          << "p.jpg: 2 x 3 tiles of 100 x 100 pixels, %O/p_0001.jpg to p_0006.jpg; replaces no file";
    QTest::newRow("replacing two") << QStringList() << QStringList{"p_0005.jpg", "p_0002.jpg"} << 0
                                   << "p.jpg: 2 x 3 tiles of 100 x 100 pixels, %O/p_0001.jpg to p_0006.jpg; replaces "
                                      "p_0002.jpg, p_0005.jpg";
    QTest::newRow("lossless") << QStringList{"--lossless", "-r", "2", "-c", "2"} << QStringList() << 0
                              << "p.jpg: 2 x 2 tiles of 144-156 x 96-104 pixels, %O/p_0001.jpg to p_0004.jpg; "
                                 "replaces no file";
    QTest::newRow("slow") << QStringList{"--method", "slow"} << QStringList{"p_0000.jpg"} << 0
                          << "p.jpg: 2 x 3 tiles of 100 x 100 pixels, %O/p_0000.jpg to p_0005.jpg; replaces "
                             "p_0000.jpg";
    // The converter cuts the displayed picture, 200 x 300, and the manifest says so.
    QTest::newRow("slow, turned 6") << QStringList{"--method", "slow"} << QStringList() << 6
                                    << "p.jpg: 2 x 3 tiles of 66-67 x 150 pixels, %O/p_0000.jpg to p_0005.jpg; "
                                       "replaces no file";
    QTest::newRow("refused by --no-clobber") << QStringList{"-n"} << QStringList{"p_0003.jpg"} << 0 << QString();
    QTest::newRow("smaller than the grid") << QStringList{"-r", "300"} << QStringList() << 0 << QString();
    QTest::newRow("lossless, too narrow") << QStringList{"--lossless", "-c", "40"} << QStringList() << 0
                                          << QString();
}

void TestCliBatch::dryRunWritesNothing()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, existing);
    QFETCH(int, orientation);
    QFETCH(QString, line);
    if (options.contains("slow") && installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir in, out;
    JpegFixtureOptions fixture;
    fixture.exifOrientation = orientation;
    writeTestJpeg(in.filePath("p.jpg"), 300, 200, fixture);
    for (const QString& name : existing)
        writeBytes(out.filePath(name), "old");
    const QStringList before = entriesIn(out.path());
    const QStringList common = QStringList{"-o", out.path(), "--manifest"};
    const SplitRun dry = runSplit(options + QStringList{"--dry-run"} + common + QStringList{"dry.json", "p.jpg"},
                                  in.path());
    QCOMPARE(entriesIn(out.path()), before);
    QCOMPARE(entriesIn(in.path()), QStringList({"dry.json", "p.jpg"}));
    const QJsonObject dryManifest = readManifest(in.filePath("dry.json"));
    QVERIFY(dryManifest["dryRun"].toBool());
    if (!line.isEmpty()) {
        QVERIFY2(dry.errLines.isEmpty(), qPrintable(dry.errLines.join('\n')));
        QCOMPARE(dry.out.section('\n', 0, 0), line.replace("%O", out.path()));
        QVERIFY2(dry.out.section('\n', 1, 1).endsWith("nothing was written (--dry-run)."), qPrintable(dry.out));
    }
    // What the dry run said is what the cut does: the same lines of failure, status and manifest.
    const SplitRun real = runSplit(options + common + QStringList{"real.json", "p.jpg"}, in.path());
    QCOMPARE(dry.exitCode, line.isEmpty() ? 1 : 0);
    QCOMPARE(dry.exitCode, real.exitCode);
    QCOMPARE(dry.errLines, real.errLines);
    const QJsonArray pictures = readManifest(in.filePath("real.json"))["pictures"].toArray();
    QCOMPARE(dryManifest["pictures"], pictures);
    if (!line.isEmpty()) {
        const bool swapped = orientation >= 5;
        QCOMPARE(pictures[0]["width"].toInt(), swapped ? 200 : 300);
        QCOMPARE(pictures[0]["height"].toInt(), swapped ? 300 : 200);
    }
}

void TestCliBatch::stoppedRunStillWritesItsManifest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("toStandardOutput");
    QTest::newRow("SIGTERM") << QStringList{"-j", "1"} << SIGTERM << false;
    QTest::newRow("SIGHUP, two at once") << QStringList{"-j", "2"} << SIGHUP << false;
    QTest::newRow("SIGINT, on standard output") << QStringList{"-j", "1"} << SIGINT << true;
    QTest::newRow("slow, SIGTERM") << QStringList{"--method", "slow"} << SIGTERM << false;
}

void TestCliBatch::stoppedRunStillWritesItsManifest()
{
    QFETCH(QStringList, options);
    QFETCH(int, signal);
    QFETCH(bool, toStandardOutput);
    if (options.contains("slow") && installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    // Big enough that each picture takes a noticeable while, so a run can be caught in the middle.
    if (m_big.isEmpty())
        m_big = writeTestJpeg(m_pictures.filePath("big.jpg"), 6000, 4000);
    QTemporaryDir root;
    const QString out = root.filePath("out");
    QDir().mkpath(out);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(QFile::copy(m_big, root.filePath(name)));
    const QString target = toStandardOutput ? QString("-") : root.filePath("run.json");
    QProcess process;
    withDefaultStopSignals(process);
    process.setWorkingDirectory(root.path());
    process.start(splitProgram(), options + QStringList{"-r", "20", "-c", "20", "--quality", "80", "-o", out,
                                                        "--manifest", target, "a.jpg", "b.jpg", "c.jpg"});
    QVERIFY(process.waitForStarted());
    QElapsedTimer watched;
    watched.start();
    while (process.state() == QProcess::Running && !inTheMiddle(out) && watched.elapsed() < 120000)
        process.waitForFinished(2);
    QVERIFY2(process.state() == QProcess::Running, "the run ended before it could be stopped half way");
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);

    const QJsonObject manifest = toStandardOutput ? QJsonDocument::fromJson(process.readAllStandardOutput()).object()
                                                  : readManifest(target);
    QCOMPARE(pathsOf(manifest), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    const QJsonArray pictures = manifest["pictures"].toArray();
    // c was not finished when the signal came; every picture listed as cut has all its tiles in place.
    QCOMPARE(pictures[2]["status"].toString(), QString("stopped"));
    for (const QJsonValue& picture : pictures) {
        const QJsonArray tiles = picture["tiles"].toArray();
        if (picture["status"].toString() == QLatin1String("stopped")) {
            QVERIFY(tiles.isEmpty());
            QVERIFY(!picture.toObject().contains("error"));
            continue;
        }
        QCOMPARE(picture["status"].toString(), QString("ok"));
        QCOMPARE(tiles.size(), 400);
        for (const QJsonValue& tile : tiles)
            QVERIFY2(QFileInfo::exists(tile["file"].toString()), qPrintable(tile["file"].toString()));
    }
    // Nothing temporary is left, neither of the tiles nor of the manifest.
    for (const QString& name : entriesIn(out))
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
    QCOMPARE(entriesIn(root.path()), QStringList({"a.jpg", "b.jpg", "c.jpg", "out"}) +
                                         (toStandardOutput ? QStringList() : QStringList{"run.json"}));
}

QTEST_GUILESS_MAIN(TestCliBatch)
#include "test_cli_batch.moc"

// tessarine-split, run as the user runs it: help and version, every bad argument, tiles, names and collisions,
// folders scanned level by level, the source's own quality, lossless tiles held against the source, the
// manifest held against the files, several pictures at once in the input's order, exit status 0 / 1 / 2. Batches
// (folders cut twice, lists, dry runs, stopped runs) are in test_cli_batch.cpp.

#include "engine/picture/qualityestimator.h"
#include "support/cuttiles.h"
#include "support/foldertree.h"
#include "support/jpegfixtures.h"
#include "support/jpegsamples.h"
#include "support/magickquality.h"
#include "support/splitprocess.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace tessarine;
using namespace tessarine::test;

using Run = SplitRun;

// Each slot runs the built program in fresh temporary folders and judges it only by exit code,
// printed lines and the files left behind. No slot inspects the program's internals.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void splitsIntoTheCurrentFolder();
    void gridAndOutputFolder();
    void besideWritesNextToEachPicture();
    void foldersAreScannedLevelByLevel();
    void linkFanOutsLoopsAndKernelFoldersEnd();
    void failingPicturesGiveOneLineEach();
    void missingOutputFolder();
    void tileThatCannotBeWrittenFailsThePicture();
    void writeFailureNamesTheSystemsReason_data();
    void writeFailureNamesTheSystemsReason();
    void badArguments_data();
    void badArguments();
    void helpAndVersion_data();
    void helpAndVersion();
    void samplesOnlyWhenAsked();
    void qualityFromTheSourceGivenOrEstimated();
    void namesAndCollisions();
    void noClobberRefusesReplacing();
    void losslessTilesEqualTheSource();
    void manifestMatchesTheFilesInInputOrder();
    void parallelLinesKeepTheInputOrder();
    void countsInWords();
    void slowMethodUsesTheConverter();
    void otherFormatsThroughTheModule_data();
    void otherFormatsThroughTheModule();
    void withoutTheModuleOtherFormatsFailAlone();
    void progressBarOnATerminal();
};

void TestCli::initTestCase()
{
    // A failed check in initTestCase ends the whole run. Without this check, every later slot
    // would fail separately with exit code -1.
    QVERIFY2(QFileInfo(qEnvironmentVariable("TESSARINE_BIN_DIR") + "/tessarine-split").isExecutable(),
             "TESSARINE_BIN_DIR must name the folder of the built programs");
}

void TestCli::splitsIntoTheCurrentFolder()
{
    QTemporaryDir in, work;
    writeTestJpeg(in.filePath("holiday.2020.jpg"), 300, 200);
    const Run run = runSplit({in.filePath("holiday.2020.jpg")}, work.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errLines.isEmpty(), qPrintable(run.errLines.join('\n'))); // no bar: stderr is no terminal
    // Tile 6 being 100 x 100 means 300 x 200 was cut into three columns of 100 and two rows of
    // 100. The base name keeps only "holiday", the part before the first dot.
    QCOMPARE(filesIn(work.path()), tileNames("holiday", 1, 6));
    QCOMPARE(readJpegInfo(work.filePath("holiday_0006.jpg")).width, 100);
    QCOMPARE(readJpegInfo(work.filePath("holiday_0006.jpg")).height, 100);
}

void TestCli::gridAndOutputFolder()
{
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("p.jpg"), 400, 300);
    // This run accepts both the separate-value form and the "=" form of an option. With four
    // columns, 400 / 4 gives tiles 100 wide.
    Run run = runSplit({"--rows", "3", "--cols=4", "--out", out.path(), in.filePath("p.jpg")}, in.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(out.path()), tileNames("p", 1, 12));
    QCOMPARE(readJpegInfo(out.filePath("p_0012.jpg")).width, 100);
    // The second run writes into the same folder with a 1 x 1 grid. p_0001 is replaced by the
    // whole 400-wide picture, because without -n existing tiles are overwritten.
    run = runSplit({"--rows", "1", "--cols", "1", "--out", out.path(), in.filePath("p.jpg")}, in.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(readJpegInfo(out.filePath("p_0001.jpg")).width, 400);
}

void TestCli::besideWritesNextToEachPicture()
{
    QTemporaryDir in, work;
    QVERIFY(QDir(in.path()).mkdir("one"));
    QVERIFY(QDir(in.path()).mkdir("two"));
    writeTestJpeg(in.filePath("one/a.jpg"), 60, 40);
    writeTestJpeg(in.filePath("two/b.jpg"), 60, 40);
    // With --beside the working folder stays empty; each picture's tiles land in that picture's
    // own folder.
    const Run run = runSplit({"--beside", in.filePath("one/a.jpg"), in.filePath("two/b.jpg")}, work.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(in.filePath("one")), QStringList({"a.jpg"}) + tileNames("a", 1, 6));
    QCOMPARE(filesIn(in.filePath("two")), QStringList({"b.jpg"}) + tileNames("b", 1, 6));
    QVERIFY(filesIn(work.path()).isEmpty());
}

void TestCli::foldersAreScannedLevelByLevel()
{
    // Bad pictures at every level show the order in which they are met: the top folder first, then its
    // sub-folders, then theirs, whatever the names.
    QTemporaryDir in, out;
    QVERIFY(QDir(in.path()).mkpath("a/deeper"));
    writeBytes(in.filePath("z.jpg"), "not a picture");
    writeBytes(in.filePath("a/m.JPEG"), "not a picture");
    writeBytes(in.filePath("a/deeper/b.Jpg"), "not a picture");
    writeTestJpeg(in.filePath("good.JPG"), 60, 40);
    writeTestJpeg(in.filePath("a/deeper/fine.jpeg"), 60, 40);
    writeTestJpeg(in.filePath("a/notes.png"), 60, 40); // not .jpg or .jpeg: not listed
    // Some pictures fail while others are split, so the expected status is 1 rather than 0 or 2.
    const Run run = runSplit({"--out", out.path(), in.path()}, out.path());
    QCOMPARE(run.exitCode, 1);
    // There are exactly three lines, one per bad file. Extensions match regardless of case (.JPEG,
    // .Jpg), while notes.png gives none.
    QCOMPARE(run.errLines.size(), 3);
    QVERIFY(run.errLines[0].contains(in.filePath("z.jpg")));
    QVERIFY(run.errLines[1].contains(in.filePath("a/m.JPEG")));
    QVERIFY(run.errLines[2].contains(in.filePath("a/deeper/b.Jpg")));
    // Pictures from different levels share the one output folder, named by their base names.
    QCOMPARE(filesIn(out.path()), tileNames("fine", 1, 6) + tileNames("good", 1, 6));
}

void TestCli::linkFanOutsLoopsAndKernelFoldersEnd()
{
    // Two links in every folder to the next one (2^30 paths through 31 real folders), a loop back to the
    // top, and links into the kernel's own folders: every real folder is entered once, by its first path in
    // level order, and /proc and /sys not at all. Each bad picture gives its one line, so the lines show
    // which folders were entered.
    QTemporaryDir in, out;
    const FolderTree tree(in.path());
    const QStringList walk = tree.linkFanOut(QStringLiteral("real"), 30);
    tree.link(QStringLiteral("real/f30/top"), QStringLiteral("../f00"));
    tree.link(QStringLiteral("real/f00/proc"), QStringLiteral("/proc"));
    tree.link(QStringLiteral("real/f00/sys"), QStringLiteral("/sys"));
    // The fan-out's files are no pictures.
    const QStringList expected = FolderTree::linkFanOutFiles(walk);
    // The walk starts at real/f00, so the loop link real/f30/top leads back into folders already
    // entered.
    const Run run = runSplit({"--out", out.path(), tree.path(QStringLiteral("real/f00"))}, out.path());
    QCOMPARE(run.exitCode, 1);
    // Equal count and matching order mean that each real folder gave its file's line exactly once,
    // in level order. A repeated entry or a line from /proc or /sys would break the count.
    QCOMPARE(run.errLines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(run.errLines[i].contains(expected[i]), qPrintable(run.errLines[i]));
    // The fan-out holds no picture, so nothing may be written.
    QVERIFY(filesIn(out.path()).isEmpty());
}

void TestCli::failingPicturesGiveOneLineEach()
{
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("first.jpg"), 90, 60);
    writeBytes(in.filePath("empty.jpg"), QByteArray());
    const QString good = writeTestJpeg(in.filePath("whole.jpg"), 300, 200);
    // The copy keeps only the first half of a valid file's bytes.
    writeTruncatedCopy(good, in.filePath("cut.jpg"), QFileInfo(good).size() / 2);
    // The header claims 65500 x 65500 pixels, which the program is expected to refuse rather than
    // decode.
    writeJpegClaimingSize(in.filePath("claims.jpg"), 65500, 65500);
    writeTestJpeg(in.filePath("last.jpg"), 90, 60);
    // missing.jpg is never created; it is given only to see how a path with no file is reported.
    const QStringList pictures = {in.filePath("first.jpg"), in.filePath("empty.jpg"), in.filePath("cut.jpg"),
                                  in.filePath("missing.jpg"), in.filePath("claims.jpg"), in.filePath("last.jpg")};
    const Run run = runSplit(QStringList({"--out", out.path()}) + pictures, out.path());
    QCOMPARE(run.exitCode, 1);
    // There are four failures: empty, cut, missing and claims. first.jpg and last.jpg around them
    // are still split.
    QCOMPARE(run.errLines.size(), 4);
    // One line each, naming the picture once, as it was typed.
    for (const char* name : {"empty.jpg", "cut.jpg", "missing.jpg", "claims.jpg"}) {
        QCOMPARE(run.errLines.filter(name).size(), 1);
        const QString line = run.errLines.filter(name).first();
        // The path appears exactly as given, followed by ": " and the reason. A count of one means
        // the reason does not repeat the path.
        QVERIFY2(line.startsWith("tessarine-split: " + in.filePath(name) + ": ") && line.count(name) == 1,
                 qPrintable(line));
    }
    QCOMPARE(filesIn(out.path()), tileNames("first", 1, 6) + tileNames("last", 1, 6));
}

void TestCli::missingOutputFolder()
{
    // Found before any picture is read: one line and the hint, exit 2, nothing written.
    QTemporaryDir in;
    writeTestJpeg(in.filePath("a.jpg"), 60, 40);
    writeTestJpeg(in.filePath("b.jpg"), 60, 40);
    const Run run = runSplit({"--out", in.filePath("nowhere"), in.filePath("a.jpg"), in.filePath("b.jpg")},
                             in.path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines.size(), 2);
    // The exact wording is checked because the message is the user's only clue.
    QCOMPARE(run.errLines[0], "tessarine-split: the output folder " + in.filePath("nowhere") + " does not exist");
    QVERIFY(run.errLines[1].contains("--help"));
    // Only the two sources remain, so not even a.jpg was cut before the check.
    QCOMPARE(filesIn(in.path()), QStringList({"a.jpg", "b.jpg"}));
}

void TestCli::tileThatCannotBeWrittenFailsThePicture()
{
    // A folder holds the name of a.jpg's first tile: one line for a.jpg, none of its tiles and no temporary file
    // left; b.jpg is split.
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("a.jpg"), 90, 60);
    writeTestJpeg(in.filePath("b.jpg"), 90, 60);
    // A folder named like the first tile makes opening that tile for writing fail.
    QVERIFY(QDir(out.path()).mkdir("a_0001.jpg"));
    const Run run = runSplit({"--out", out.path(), in.filePath("a.jpg"), in.filePath("b.jpg")}, out.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines, QStringList({"tessarine-split: " + in.filePath("a.jpg") + ": cannot write " +
                                        out.filePath("a_0001.jpg") + ": Is a directory"}));
    // The summary still counts b.jpg's six tiles even though a.jpg failed.
    QVERIFY2(run.out.contains("6 tiles written"), qPrintable(run.out));
    QCOMPARE(filesIn(out.path()), tileNames("b", 1, 6));
}

void TestCli::writeFailureNamesTheSystemsReason_data()
{
    QTest::addColumn<QStringList>("method");
    // The write failure is checked for both the re-encoding path and the lossless path.
    QTest::newRow("re-encoded") << QStringList{};
    QTest::newRow("lossless") << QStringList{"--lossless", "--quiet"};
}

void TestCli::writeFailureNamesTheSystemsReason()
{
    // The file system refuses the tiles' bytes (here a limit on file sizes, as a full disk would): the line says
    // what the system said and names the tile, exit 1, and nothing is left in the output folder.
    QFETCH(QStringList, method);
    QTemporaryDir in, out;
    // The single 900 x 600 tile (-r 1 -c 1) is meant to outgrow the 4096-byte file size limit set
    // below.
    writeTestJpeg(in.filePath("a.jpg"), 900, 600);
    QProcess p;
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG ("File too large") instead
    // of killing the process. The limit applies only to the child.
    p.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    // The program is started directly rather than through runProgram, which offers no hook for a
    // child modifier.
    p.start(qEnvironmentVariable("TESSARINE_BIN_DIR") + "/tessarine-split",
            method + QStringList{"-r", "1", "-c", "1", "--out", out.path(), in.filePath("a.jpg")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(in.filePath("a.jpg") + ": cannot write " + out.filePath("a_0001.jpg") + ": File too large"),
             qPrintable(err));
    QCOMPARE(entriesIn(out.path()), QStringList());
}

void TestCli::badArguments_data()
{
    // %D is a temporary folder holding one picture, p.jpg, which every row names unless it tests a missing PATH.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("rows 0") << QStringList({"--rows", "0"});
    QTest::newRow("rows not a number") << QStringList({"-r", "abc"});
    QTest::newRow("cols negative") << QStringList({"--cols=-3"});
    QTest::newRow("quality 101") << QStringList({"--quality", "101"});
    QTest::newRow("quality 0") << QStringList({"--quality", "0"});
    QTest::newRow("quality word") << QStringList({"--quality", "best"});
    QTest::newRow("unknown method") << QStringList({"--method", "medium"});
    QTest::newRow("out and beside") << QStringList({"--out", "%D", "--beside"});
    QTest::newRow("unknown option") << QStringList({"--bogus"});
    QTest::newRow("short unknown option") << QStringList({"-x"});
    QTest::newRow("value missing") << QStringList({"--rows"});
    QTest::newRow("lossless with quality") << QStringList({"--lossless", "--quality", "90"});
    QTest::newRow("lossless with the slow method") << QStringList({"--lossless", "--method", "slow"});
    QTest::newRow("unknown placeholder") << QStringList({"--name", "{base}_{num}"});
    QTest::newRow("slash in the name") << QStringList({"--name", "tiles/{n}"});
    // "{base}" has no number, so a grid with two or more tiles would give them one name.
    QTest::newRow("two tiles of one name") << QStringList({"--name", "{base}", "-r", "2"});
    QTest::newRow("jobs 0") << QStringList({"-j", "0"});
    // Problems with the output folder, the manifest's folder or the --from list count as bad
    // arguments (exit 2), the same as option errors.
    QTest::newRow("output folder missing") << QStringList({"-o", "%D/nowhere"});
    QTest::newRow("output folder is a file") << QStringList({"-o", "%D/p.jpg"});
    QTest::newRow("manifest folder missing") << QStringList({"--manifest", "%D/nowhere/run.json"});
    QTest::newRow("samples beside their own folder") << QStringList({"--samples", "--beside"});
    QTest::newRow("hidden tile names") << QStringList({"--name", ".{base}_{n}"});
    QTest::newRow("a line break in the name") << QStringList({"--name", "{base}\n{n}"});
    QTest::newRow("a tab in the name") << QStringList({"--name", "{base}\t{n}"});
    QTest::newRow("--null without --from") << QStringList({"--null"});
    QTest::newRow("list missing") << QStringList({"--from", "%D/nowhere.txt"});
    QTest::newRow("list is a folder") << QStringList({"--from", "%D"});
    // The "no path" row is the only one badArguments leaves without p.jpg appended; it is
    // recognised by its tag.
    QTest::newRow("no path") << QStringList({"-r", "2"});
}

void TestCli::badArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir in, work;
    writeTestJpeg(in.filePath("p.jpg"), 60, 40);
    // %D may appear inside a longer argument, such as "%D/nowhere", so every string is searched.
    arguments.replaceInStrings("%D", in.path());
    if (QString(QTest::currentDataTag()) != "no path")
        arguments << in.filePath("p.jpg");
    const Run run = runSplit(arguments, work.path());
    // Every bad argument must give status 2, the reason line, then the fixed hint. Nothing must go
    // to stdout, and nothing may be written in either folder.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines.size(), 2);
    QVERIFY(run.errLines[0].startsWith("tessarine-split: "));
    QCOMPARE(run.errLines[1], QString("Try 'tessarine-split --help' for more information."));
    QVERIFY(run.out.isEmpty());
    QVERIFY(filesIn(work.path()).isEmpty());
    QCOMPARE(filesIn(in.path()), QStringList({"p.jpg"}));
}

void TestCli::samplesOnlyWhenAsked()
{
    // The Samples folder sits beside the built programs and must hold at least three JPEGs for the
    // test to mean anything.
    const QString samples = qEnvironmentVariable("TESSARINE_BIN_DIR") + "/Samples";
    const QStringList pictures = QDir(samples).entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name);
    QVERIFY(pictures.size() >= 3);
    QTemporaryDir work;
    // Run without any path, the program refuses (exit 2) and its first line points at --samples.
    Run run = runSplit({}, work.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.errLines[0].contains("--samples"));
    QVERIFY(filesIn(work.path()).isEmpty());
    run = runSplit({"--samples"}, work.path());
    QCOMPARE(run.exitCode, 0);
    // Every sample is split into the working folder, six tiles each.
    QCOMPARE(filesIn(work.path()).size(), 6 * pictures.size());
    for (const QString& picture : pictures)
        QVERIFY(QFileInfo::exists(work.filePath(picture.section('.', 0, 0) + "_0006.jpg")));
}

void TestCli::qualityFromTheSourceGivenOrEstimated()
{
    // The tiles' quality is read back with ImageMagick's identify, so the test cannot run without
    // it.
    if (QStandardPaths::findExecutable("identify").isEmpty())
        QSKIP("ImageMagick's identify is not installed");
    QTemporaryDir in, out;
    JpegFixtureOptions options;
    options.quality = 92;
    const QString picture = writeTestJpeg(in.filePath("q.jpg"), 400, 300, options);
    // By default the tiles keep the quality the source was saved at.
    QCOMPARE(runSplit({"--out", out.path(), picture}, in.path()).exitCode, 0);
    // The source was saved at quality 92, and with no --quality the tiles are saved at that same
    // 92.
    QCOMPARE(magickJpegQuality(out.filePath("q_0001.jpg")), 92);
    QCOMPARE(runSplit({"--quality", "85", "--out", out.path(), picture}, in.path()).exitCode, 0);
    QCOMPARE(magickJpegQuality(out.filePath("q_0001.jpg")), 85);
    // "source" behaves like the default.
    QCOMPARE(runSplit({"--quality", "source", "--out", out.path(), picture}, in.path()).exitCode, 0);
    QCOMPARE(magickJpegQuality(out.filePath("q_0001.jpg")), 92);
    QCOMPARE(runSplit({"--quality", "estimate", "--out", out.path(), picture}, in.path()).exitCode, 0);
    // "estimate" ignores the quality stored in the file. The tiles must match what
    // EstimateJPGQuality derives from 400 x 300 and the file's size in bytes.
    const int estimated = EstimateJPGQuality(400, 300, QFileInfo(picture).size());
    QCOMPARE(magickJpegQuality(out.filePath("q_0001.jpg")), estimated);
}

void TestCli::slowMethodUsesTheConverter()
{
    // Either ImageMagick command name will do.
    if (QStandardPaths::findExecutable("convert").isEmpty() && QStandardPaths::findExecutable("magick").isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("slow.jpg"), 300, 200);
    writeBytes(in.filePath("bad.jpg"), "not a picture");
    // The bad picture checks that a converter failure stays one line for that picture.
    const Run run = runSplit({"--method", "slow", "--quality", "80", "--out", out.path(), in.filePath("slow.jpg"),
                              in.filePath("bad.jpg")},
                             in.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY(run.errLines[0].contains(in.filePath("bad.jpg")));
    // The converter numbers its tiles from 0000.
    QCOMPARE(filesIn(out.path()), tileNames("slow", 0, 6));
    // slow_0005 is the sixth tile, since numbering starts at 0000, and it is 100 wide like the
    // others.
    QCOMPARE(readJpegInfo(out.filePath("slow_0005.jpg")).width, 100);
}

void TestCli::otherFormatsThroughTheModule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gray");
    // Each row names a source file and whether it is grayscale. The gray row checks that one
    // channel survives into the tiles.
    QTest::newRow("PNG") << "p.png" << false;
    QTest::newRow("gray PNG") << "g.png" << true;
    QTest::newRow("GIF") << "a.gif" << false;
    QTest::newRow("BMP") << "b.bmp" << false;
}

// Pictures other than JPEG are read by the module that the program loads when it meets one; a JPEG is cut without
// loading Qt's GUI library at all (the dynamic loader's own list of the files it loads).
void TestCli::otherFormatsThroughTheModule()
{
    QFETCH(QString, name);
    QFETCH(bool, gray);
    QTemporaryDir in, out;
    // The grid has 2 rows by 3 columns of colours on 300 x 200, so each tile is one 100 x 100
    // cell.
    const QImage grid = colouredGrid(300, 200, 2, 3).convertToFormat(gray ? QImage::Format_Grayscale8
                                                                           : QImage::Format_RGB32);
    // The GIF is made from a PNG by the convert command.
    if (name.endsWith(".gif")) { // Qt writes no GIF
        if (QStandardPaths::findExecutable("convert").isEmpty())
            QSKIP("ImageMagick is not installed");
        QVERIFY(grid.save(in.filePath("gif.png")));
        QCOMPARE(QProcess::execute("convert", {in.filePath("gif.png"), in.filePath(name)}), 0);
    } else {
        QVERIFY(grid.save(in.filePath(name)));
    }
    // A JPEG of the same grid gives the run that must not load the GUI library.
    writeTestJpeg(in.filePath("j.jpg"), grid);
    // LD_DEBUG=files makes the dynamic loader print every file it loads to stderr. The variable
    // reaches both children through the inherited environment and is removed before any other test
    // runs.
    qputenv("LD_DEBUG", "files");
    const Run jpeg = runSplit({"--out", out.path(), in.filePath("j.jpg")}, in.path());
    const Run other = runSplit({"--out", out.path(), in.filePath(name)}, in.path());
    qunsetenv("LD_DEBUG");
    QCOMPARE(jpeg.exitCode, 0);
    QCOMPARE(other.exitCode, 0);
    // The JPEG run must never load libQt6Gui, while the other format must load the module.
    QVERIFY(!jpeg.errLines.join('\n').contains("libQt6Gui"));
    QVERIFY(other.errLines.join('\n').contains("libtessarine-otherformats.so"));
    const QString base = QFileInfo(name).completeBaseName();
    // The source is decoded by Qt, so palette formats are compared as Qt's readers give them.
    const QImage source(in.filePath(name)); // as Qt's readers give it
    for (int k = 0; k < 6; ++k) {
        const QString tile = out.filePath(tileNames(base, 1, 6)[k]);
        // A grayscale source gives one-component JPEG tiles; the others give three.
        QCOMPARE(readJpegInfo(tile).components, gray ? 1 : 3);
        const QImage pixels = decodeJpeg(tile);
        QCOMPARE(pixels.size(), QSize(100, 100));
        // This is the centre of tile k's cell, in column k % 3 and row k / 3. For example, k = 4
        // is read at (150, 150) and compared with the tile's centre (50, 50) within a tolerance of
        // 40.
        const QColor expected = source.pixelColor(100 * (k % 3) + 50, 100 * (k / 3) + 50);
        QVERIFY2(coloursNear(pixels.pixelColor(50, 50), expected, 40), qPrintable(QString::number(k)));
    }
}

// A program without its module beside it still cuts JPEGs; every other picture fails with its own line.
void TestCli::withoutTheModuleOtherFormatsFailAlone()
{
    QTemporaryDir in, out, lone;
    // The copy sits alone in its own folder, with no module beside it.
    const QString program = lone.filePath("tessarine-split");
    QVERIFY(QFile::copy(splitProgram(), program));
    QVERIFY(QImage(colouredGrid(60, 40, 2, 3)).save(in.filePath("p.png")));
    writeTestJpeg(in.filePath("j.jpg"), 60, 40);
    const Run run = runProgram(program, {"--out", out.path(), in.filePath("p.png"), in.filePath("j.jpg")}, in.path());
    // Status 1, not 2: the PNG fails as a picture, not as an argument.
    QCOMPARE(run.exitCode, 1);
    const QString errors = run.errLines.join('\n');
    // The error names the module file it could not load, along with the PNG it was needed for.
    QVERIFY2(errors.contains("libtessarine-otherformats.so"), qPrintable(errors));
    QVERIFY2(errors.contains(in.filePath("p.png")), qPrintable(errors));
    // The JPEG that follows the failed PNG is still cut.
    QCOMPARE(filesIn(out.path()), tileNames("j", 1, 6));
}

void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("-h") << "-h";
    QTest::newRow("--help-all") << "--help-all";
    QTest::newRow("--version") << "--version";
    QTest::newRow("-v") << "-v";
}

void TestCli::helpAndVersion()
{
    QFETCH(QString, option);
    QTemporaryDir work;
    const Run run = runSplit({option}, work.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.errLines.isEmpty());
    // Only --version and -v contain a 'v'; none of the help options do.
    if (option.contains('v')) {
        // The version output is exactly one line: the name and a three-part number.
        QVERIFY2(QRegularExpression("^tessarine-split \\d+\\.\\d+\\.\\d+\n$").match(run.out).hasMatch(),
                 qPrintable(run.out));
    } else {
        QVERIFY(run.out.startsWith("Usage: tessarine-split [options] PATH..."));
        // The help must mention each option and the exit status section.
        for (const char* documented : {"--rows", "--cols", "--out", "--quiet", "--name", "--no-clobber", "--quality",
                                       "--lossless", "--manifest", "--jobs", "--samples", "--method", "--from",
                                       "--null", "--include-tiles", "--dry-run", "Exit status"})
            QVERIFY2(run.out.contains(documented), documented);
    }
    QVERIFY(filesIn(work.path()).isEmpty());
}

void TestCli::namesAndCollisions()
{
    // Both pictures have the base name "2024": the later one is refused with a line naming both, and the
    // earlier one's tiles stay its own.
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("2024.07.15 beach.jpg"), 300, 200);
    writeTestJpeg(in.filePath("2024.07.16 park.jpg"), 600, 400);
    const QStringList pictures = {"2024.07.15 beach.jpg", "2024.07.16 park.jpg"};
    // The pictures are given as relative names, resolved against the working folder in.path().
    Run run = runSplit(QStringList({"-o", out.path()}) + pictures, in.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("tessarine-split: 2024.07.16 park.jpg: ") &&
                 run.errLines[0].contains("2024.07.15 beach.jpg"),
             qPrintable(run.errLines[0]));
    QCOMPARE(filesIn(out.path()), tileNames("2024", 1, 6));
    // The width of 100 shows the kept tiles are the beach's 300 / 3. The park's would be 600 / 3 =
    // 200.
    QCOMPARE(readJpegInfo(out.filePath("2024_0001.jpg")).width, 100);

    QTemporaryDir byStem;
    // {stem} keeps everything before the extension, so the two names no longer collide.
    run = runSplit(QStringList({"-o", byStem.path(), "--name", "{stem}_{n}"}) + pictures, in.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(byStem.path()), tileNames("2024.07.15 beach", 1, 6) + tileNames("2024.07.16 park", 1, 6));

    QTemporaryDir byPlace;
    // {row} and {col} are the tile's place, and {rows} and {cols} are the grid's size. A 1 x 2
    // grid gives r1c1 and r1c2.
    run = runSplit({"-o", byPlace.path(), "-r", "1", "-c", "2", "--name", "{base}-r{row}c{col}-of-{rows}x{cols}",
                    pictures[0]},
                   in.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(byPlace.path()), QStringList({"2024-r1c1-of-1x2.jpg", "2024-r1c2-of-1x2.jpg"}));
}

void TestCli::noClobberRefusesReplacing()
{
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("old.jpg"), 300, 200);
    writeTestJpeg(in.filePath("new.jpg"), 300, 200);
    // This first run fills the output folder with old.jpg's tiles.
    QCOMPARE(runSplit({"-o", out.path(), "old.jpg"}, in.path()).exitCode, 0);
    const QDateTime written = QFileInfo(out.filePath("old_0003.jpg")).lastModified();
    // With -n, old.jpg fails because its tile names exist, while new.jpg, whose names are free, is
    // still split.
    const Run run = runSplit({"-n", "-o", out.path(), "old.jpg", "new.jpg"}, in.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    // The line names the picture as typed and its first existing tile.
    QVERIFY2(run.errLines[0].startsWith("tessarine-split: old.jpg: ") && run.errLines[0].contains("old_0001.jpg"),
             qPrintable(run.errLines[0]));
    QCOMPARE(filesIn(out.path()), tileNames("new", 1, 6) + tileNames("old", 1, 6));
    // An unchanged modification time shows the existing tile was not rewritten.
    QCOMPARE(QFileInfo(out.filePath("old_0003.jpg")).lastModified(), written);
}

void TestCli::losslessTilesEqualTheSource()
{
    // A turned 4:2:0 picture of an odd size and a progressive CMYK one: every tile, decoded without chroma
    // smoothing and shown as its orientation says, equals the source's displayed pixels of its manifest rectangle.
    QTemporaryDir in, out;
    JpegFixtureOptions turned;
    // With an EXIF orientation of 6 the picture is shown turned. The ICC profile goes along to see
    // that the tiles carry it without breaking the comparison.
    turned.exifOrientation = 6;
    turned.icc = fakeIccProfile();
    writeTestJpeg(in.filePath("turned.jpg"), 333, 251, turned);
    JpegFixtureOptions cmyk;
    cmyk.cmyk = true;
    cmyk.progressive = true;
    writeTestJpeg(in.filePath("cmyk.jpg"), 200, 150, cmyk);
    const QString manifest = out.filePath("run.json");
    const Run run = runSplit({"--lossless", "-r", "2", "-c", "3", "-o", out.path(), "--manifest", manifest,
                              "turned.jpg", "cmyk.jpg"},
                             in.path());
    QCOMPARE(run.exitCode, 0);
    // The lossless grid line names the block size the cuts are aligned to: 16 x 16 for a 4:2:0
    // picture.
    QVERIFY2(run.out.contains("turned.jpg: lossless grid on 16 x 16 blocks"), qPrintable(run.out));
    const QJsonArray pictures = readManifest(manifest)["pictures"].toArray();
    QCOMPARE(pictures.size(), 2);
    for (const QJsonValue& picture : pictures) {
        // In lossless mode the quality is the word "lossless" rather than a number.
        QCOMPARE(picture["quality"].toString(), QString("lossless"));
        const JpegSamples source = decodeJpegSamples(in.filePath(picture["path"].toString()));
        // The manifest's width is the displayed width, after orientation.
        QCOMPARE(picture["width"].toInt(), source.displayedWidth());
        for (const QJsonValue& tile : picture["tiles"].toArray()) {
            const QRect rect(tile["x"].toInt(), tile["y"].toInt(), tile["width"].toInt(), tile["height"].toInt());
            // compareDisplayed returns an empty text when the tile's displayed samples equal the
            // source's in that rectangle, and otherwise a description.
            const QString difference = compareDisplayed(source, rect, decodeJpegSamples(tile["file"].toString()));
            QVERIFY2(difference.isEmpty(), qPrintable(tile["file"].toString() + ": " + difference));
        }
    }
    // The manifest was written into the same folder as the tiles.
    QCOMPARE(filesIn(out.path()), tileNames("cmyk", 1, 6) + QStringList({"run.json"}) + tileNames("turned", 1, 6));

    // Quiet: no grid line; a picture that is no JPEG cannot be cut losslessly.
    writeTestJpeg(in.filePath("fine.jpg"), 64, 64);
    // These are PNG bytes under a .jpg name, so only the lossless path refuses them.
    QVERIFY(QImage(40, 40, QImage::Format_RGB32).save(in.filePath("png.jpg"), "PNG"));
    QTemporaryDir quiet;
    const Run second = runSplit({"--lossless", "-q", "-o", quiet.path(), "fine.jpg", "png.jpg"}, in.path());
    QCOMPARE(second.exitCode, 1);
    // With -q nothing reaches stdout, not even the summary.
    QVERIFY(second.out.isEmpty());
    QCOMPARE(second.errLines.size(), 1);
    QVERIFY2(second.errLines[0].startsWith("tessarine-split: png.jpg: cannot be cut losslessly"),
             qPrintable(second.errLines[0]));
}

void TestCli::manifestMatchesTheFilesInInputOrder()
{
    // Several pictures at once (-j 3), a bad one among them: the manifest lists them in the input's order and
    // its rectangles agree with the tiles written.
    QTemporaryDir in, out;
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        const QString name = QString("p%1.jpg").arg(i);
        if (i == 3)
            writeBytes(in.filePath(name), "not a picture");
        else
            writeTestJpeg(in.filePath(name), 130 + 20 * i, 90 + 10 * i);
        names << name;
    }
    // "--manifest -" sends the JSON to stdout, which moves the summary to stderr.
    const Run run = runSplit(QStringList({"-j", "3", "-r", "2", "-c", "2", "-o", out.path(), "--manifest", "-"}) +
                                 names,
                             in.path());
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray pictures = root["pictures"].toArray();
    // The bad picture keeps its place in the list, with status "failed" and no tiles.
    QCOMPARE(pictures.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject picture = pictures[i].toObject();
        QCOMPARE(picture["path"].toString(), names[i]);
        QCOMPARE(picture["status"].toString(), QString(i == 3 ? "failed" : "ok"));
        if (i == 3) {
            QVERIFY(!picture["error"].toString().isEmpty());
            QVERIFY(picture["tiles"].toArray().isEmpty());
            continue;
        }
        QCOMPARE(picture["width"].toInt(), 130 + 20 * i);
        // The tiles keep the source's quality, which these fixtures give as 92.
        QCOMPARE(picture["quality"].toInt(), 92);
        const QJsonArray tiles = picture["tiles"].toArray();
        QCOMPARE(tiles.size(), 4);
        for (const QJsonValue& tile : tiles) {
            const JpegFileInfo info = readJpegInfo(tile["file"].toString());
            QVERIFY2(info.valid, qPrintable(tile["file"].toString()));
            QCOMPARE(info.width, tile["width"].toInt());
            QCOMPARE(info.height, tile["height"].toInt());
            // For p2 (170 x 120) the tiles are 85 x 60, so the tile in column 2 starts at x = 85.
            QCOMPARE(tile["x"].toInt(), (tile["col"].toInt() - 1) * info.width);
            QCOMPARE(tile["y"].toInt(), (tile["row"].toInt() - 1) * info.height);
            // Tiles are numbered row by row over 2 columns. Row 2, column 1 is tile 3.
            QCOMPARE(tile["number"].toInt(), (tile["row"].toInt() - 1) * 2 + tile["col"].toInt());
        }
    }
    QCOMPARE(run.errLines.size(), 2); // the bad picture's line, then the summary (standard output holds the JSON)
    QVERIFY(run.errLines[0].startsWith("tessarine-split: p3.jpg: "));
    // Six good pictures times four tiles gives 24.
    QCOMPARE(run.errLines[1], QString("6 of 7 pictures split, 24 tiles written."));
}

void TestCli::parallelLinesKeepTheInputOrder()
{
    QTemporaryDir in, out;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        const QString name = QString("p%1.jpg").arg(i);
        if (i % 2)
            writeBytes(in.filePath(name), "not a picture");
        else
            writeTestJpeg(in.filePath(name), 400 - 30 * i, 300);
        names << name;
    }
    // Four pictures are cut at once, and -q leaves only the error lines.
    const Run run = runSplit(QStringList({"-j", "4", "-q", "-o", out.path()}) + names, in.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.errLines.size(), 5);
    // The error lines must come in input order (p1, p3, ... p9) even though the work runs in
    // parallel.
    for (int k = 0; k < 5; ++k)
        QVERIFY2(run.errLines[k].startsWith(QString("tessarine-split: p%1.jpg: ").arg(2 * k + 1)),
                 qPrintable(run.errLines[k]));
    // Five good pictures times six tiles gives 30 files.
    QCOMPARE(filesIn(out.path()).size(), 5 * 6);
}

void TestCli::countsInWords()
{
    QTemporaryDir in;
    writeTestJpeg(in.filePath("one.jpg"), 60, 40);
    const Run run = runSplit({"-r", "1", "-c", "1", "one.jpg"}, in.path());
    QCOMPARE(run.exitCode, 0);
    // With a count of one the summary uses "picture" and "tile" in the singular.
    QCOMPARE(run.out, QString("1 of 1 picture split, 1 tile written.\n"));
}

void TestCli::progressBarOnATerminal()
{
    // util-linux's script gives the program a terminal; without one (every other test) stderr stays empty.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed");
    QTemporaryDir in;
    writeTestJpeg(in.filePath("a.jpg"), 60, 40);
    writeTestJpeg(in.filePath("b.jpg"), 60, 40);
    // The command is one string because script runs it through a shell.
    const QString command = qEnvironmentVariable("TESSARINE_BIN_DIR") + "/tessarine-split a.jpg b.jpg";
    QProcess p;
    p.setWorkingDirectory(in.path());
    // -q keeps script's own messages out and -e returns the child's status. -c runs the command,
    // and /dev/null discards the typescript, so the terminal output arrives on script's stdout.
    p.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray shown = p.readAllStandardOutput();
    // Redraws start with a carriage return. The last state shows 2/2 pictures and 12 tiles and
    // names the last picture.
    QVERIFY2(shown.contains("\r[") && shown.contains("] 2/2 pictures, 12 tiles b.jpg"), shown.constData());
    // The tiles went to the working folder beside the two sources.
    QCOMPARE(filesIn(in.path()).size(), 2 + 12);
}

// The tests run with only a QCoreApplication, with no GUI application created.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"

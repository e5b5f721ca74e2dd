// tessarine-split, run as the user runs it: tiles, names, folders scanned level by level, one line per failing
// picture, exit status 0 / 1 / 2.

#include "engine/qualityestimator.h"
#include "support/cuttiles.h"
#include "support/foldertree.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;
using namespace tessarine::test;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QStringList errLines;
};

Run runSplit(const QStringList& arguments, const QString& workingFolder)
{
    QProcess p;
    p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TESSARINE_DATA_DIR");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("TESSARINE_BIN_DIR") + "/tessarine-split", arguments);
    Run run;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.errLines = QString::fromLocal8Bit(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

} // namespace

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
    void badArguments_data();
    void badArguments();
    void samplesByDefault();
    void qualityGivenOrEstimated();
    void slowMethodUsesTheConverter();
    void progressBarOnATerminal();
};

void TestCli::initTestCase()
{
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
    QCOMPARE(filesIn(work.path()), tileNames("holiday", 1, 6));
    QCOMPARE(readJpegInfo(work.filePath("holiday_0006.jpg")).width, 100);
    QCOMPARE(readJpegInfo(work.filePath("holiday_0006.jpg")).height, 100);
}

void TestCli::gridAndOutputFolder()
{
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("p.jpg"), 400, 300);
    Run run = runSplit({"--rows", "3", "--cols=4", "--out", out.path(), in.filePath("p.jpg")}, in.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(out.path()), tileNames("p", 1, 12));
    QCOMPARE(readJpegInfo(out.filePath("p_0012.jpg")).width, 100);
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
    const Run run = runSplit({"--out", out.path(), in.path()}, out.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 3);
    QVERIFY(run.errLines[0].contains(in.filePath("z.jpg")));
    QVERIFY(run.errLines[1].contains(in.filePath("a/m.JPEG")));
    QVERIFY(run.errLines[2].contains(in.filePath("a/deeper/b.Jpg")));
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
    const Run run = runSplit({"--out", out.path(), tree.path(QStringLiteral("real/f00"))}, out.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(run.errLines[i].contains(expected[i]), qPrintable(run.errLines[i]));
    QVERIFY(filesIn(out.path()).isEmpty());
}

void TestCli::failingPicturesGiveOneLineEach()
{
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("first.jpg"), 90, 60);
    writeBytes(in.filePath("empty.jpg"), QByteArray());
    const QString good = writeTestJpeg(in.filePath("whole.jpg"), 300, 200);
    writeTruncatedCopy(good, in.filePath("cut.jpg"), QFileInfo(good).size() / 2);
    writeJpegClaimingSize(in.filePath("claims.jpg"), 65500, 65500);
    writeTestJpeg(in.filePath("last.jpg"), 90, 60);
    const QStringList pictures = {in.filePath("first.jpg"), in.filePath("empty.jpg"), in.filePath("cut.jpg"),
                                  in.filePath("missing.jpg"), in.filePath("claims.jpg"), in.filePath("last.jpg")};
    const Run run = runSplit(QStringList({"--out", out.path()}) + pictures, out.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 4);
    for (const char* name : {"empty.jpg", "cut.jpg", "missing.jpg", "claims.jpg"})
        QCOMPARE(run.errLines.filter(name).size(), 1);
    QCOMPARE(filesIn(out.path()), tileNames("first", 1, 6) + tileNames("last", 1, 6));
}

void TestCli::missingOutputFolder()
{
    QTemporaryDir in;
    writeTestJpeg(in.filePath("a.jpg"), 60, 40);
    writeTestJpeg(in.filePath("b.jpg"), 60, 40);
    const Run run = runSplit({"--out", in.filePath("nowhere"), in.filePath("a.jpg"), in.filePath("b.jpg")},
                             in.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 2);
    QVERIFY(run.errLines[0].contains("a.jpg") && run.errLines[0].contains("does not exist"));
    QCOMPARE(filesIn(in.path()), QStringList({"a.jpg", "b.jpg"}));
}

void TestCli::tileThatCannotBeWrittenFailsThePicture()
{
    // A folder holds the name of a.jpg's first tile: one line for a.jpg, none of its tiles and no temporary file
    // left; b.jpg is split.
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("a.jpg"), 90, 60);
    writeTestJpeg(in.filePath("b.jpg"), 90, 60);
    QVERIFY(QDir(out.path()).mkdir("a_0001.jpg"));
    const Run run = runSplit({"--out", out.path(), in.filePath("a.jpg"), in.filePath("b.jpg")}, out.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines, QStringList({"tessarine-split: " + in.filePath("a.jpg") +
                                        ": no tile written, a_0001.jpg: Cannot save the image. GDI+ Error:12"}));
    QVERIFY2(run.out.contains("6 tiles written"), qPrintable(run.out));
    QCOMPARE(filesIn(out.path()), tileNames("b", 1, 6));
}

void TestCli::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("rows 0") << QStringList({"--rows", "0"});
    QTest::newRow("rows not a number") << QStringList({"--rows", "abc"});
    QTest::newRow("cols negative") << QStringList({"--cols=-3"});
    QTest::newRow("quality 101") << QStringList({"--quality", "101"});
    QTest::newRow("quality 0") << QStringList({"--quality", "0"});
    QTest::newRow("unknown method") << QStringList({"--method", "medium"});
    QTest::newRow("out and beside") << QStringList({"--out", "/tmp", "--beside"});
    QTest::newRow("unknown option") << QStringList({"--bogus"});
    QTest::newRow("short unknown option") << QStringList({"-x"});
    QTest::newRow("value missing") << QStringList({"--rows"});
}

void TestCli::badArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir work;
    const Run run = runSplit(arguments, work.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.errLines.isEmpty());
    QVERIFY(run.errLines[0].startsWith("tessarine-split: "));
    QVERIFY(run.errLines.filter("Usage: tessarine-split").size() == 1);
    QVERIFY(filesIn(work.path()).isEmpty());
}

void TestCli::samplesByDefault()
{
    const QString samples = qEnvironmentVariable("TESSARINE_BIN_DIR") + "/Samples";
    const QStringList pictures = QDir(samples).entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name);
    QVERIFY(pictures.size() >= 3);
    QTemporaryDir work;
    const Run run = runSplit({}, work.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(work.path()).size(), 6 * pictures.size());
    for (const QString& picture : pictures)
        QVERIFY(QFileInfo::exists(work.filePath(picture.section('.', 0, 0) + "_0006.jpg")));
}

void TestCli::qualityGivenOrEstimated()
{
    if (QStandardPaths::findExecutable("identify").isEmpty())
        QSKIP("ImageMagick's identify is not installed");
    QTemporaryDir in, out;
    JpegFixtureOptions options;
    options.quality = 60;
    const QString picture = writeTestJpeg(in.filePath("q.jpg"), 400, 300, options);
    QCOMPARE(runSplit({"--quality", "85", "--out", out.path(), picture}, in.path()).exitCode, 0);
    QCOMPARE(magickJpegQuality(out.filePath("q_0001.jpg")), 85);
    QCOMPARE(runSplit({"--out", out.path(), picture}, in.path()).exitCode, 0);
    const int estimated = EstimateJPGQuality(400, 300, QFileInfo(picture).size());
    QCOMPARE(magickJpegQuality(out.filePath("q_0001.jpg")), estimated);
}

void TestCli::slowMethodUsesTheConverter()
{
    if (QStandardPaths::findExecutable("convert").isEmpty() && QStandardPaths::findExecutable("magick").isEmpty())
        QSKIP("ImageMagick is not installed");
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("slow.jpg"), 300, 200);
    writeBytes(in.filePath("bad.jpg"), "not a picture");
    const Run run = runSplit({"--method", "slow", "--quality", "80", "--out", out.path(), in.filePath("slow.jpg"),
                              in.filePath("bad.jpg")},
                             in.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY(run.errLines[0].contains(in.filePath("bad.jpg")));
    // The converter numbers its tiles from 0000.
    QCOMPARE(filesIn(out.path()), tileNames("slow", 0, 6));
    QCOMPARE(readJpegInfo(out.filePath("slow_0005.jpg")).width, 100);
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
    const QString command = qEnvironmentVariable("TESSARINE_BIN_DIR") + "/tessarine-split a.jpg b.jpg";
    QProcess p;
    p.setWorkingDirectory(in.path());
    p.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray shown = p.readAllStandardOutput();
    QVERIFY2(shown.contains("\r[") && shown.contains("] 2/2 b.jpg"), shown.constData());
    QCOMPARE(filesIn(in.path()).size(), 2 + 12);
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"

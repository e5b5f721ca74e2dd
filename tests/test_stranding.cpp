// Nothing of a program killed outright stays for long. tessarine-split killed with SIGKILL in the middle of a
// run (re-encoding, lossless, or with the converter keeping its pixel cache on disk) leaves its staging folder in
// the output folder and its private folder in the temporary folder; the next run into the same folder removes
// both, and the next start of the window program removes the private folder. Two runs writing into one folder at
// the same time never remove each other's staging folders, and both finish with all their tiles.

#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"
#include "support/pixelcache.h"
#include "support/splitprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

using namespace tessarine;
using test::entriesIn;

namespace {

constexpr int kRows = 10;
constexpr int kCols = 10;

bool isSlow(const QStringList& options)
{
    return options.contains(QStringLiteral("slow"));
}

// The tiles of pictures cut at kRows x kCols: the converter numbers them from 0000, the other ways from 0001.
QStringList tilesOf(const QStringList& bases, const QStringList& options)
{
    QStringList tiles;
    for (const QString& base : bases)
        tiles += test::tileNames(base, isSlow(options) ? 0 : 1, kRows * kCols);
    tiles.sort();
    return tiles;
}

// True when a run's staging folder is in `folder` and carries its owner's mark. (A folder killed in the instant
// between being made and getting its mark is taken for one being made for a few minutes, and left until then.)
bool hasStagingFolder(const QString& folder)
{
    const QStringList entries = entriesIn(folder);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& name) {
        return name.startsWith(QStringLiteral(".tessarine-tiles-")) &&
               QFileInfo(folder + QLatin1Char('/') + name + QStringLiteral("/.owner")).isDir();
    });
}

// An output folder, a temporary folder and the pictures, all below one temporary folder.
struct Folders {
    QTemporaryDir root;
    QString out = root.filePath(QStringLiteral("out"));
    QString temp = root.filePath(QStringLiteral("temp"));
    QString runtime = root.filePath(QStringLiteral("runtime"));

    Folders()
    {
        QDir().mkpath(out);
        QDir().mkpath(temp);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Copies of `picture` named base.jpg, one for each base name.
    QStringList copies(const QString& picture, const QStringList& bases) const
    {
        QStringList paths;
        for (const QString& base : bases) {
            paths << root.filePath(base + QStringLiteral(".jpg"));
            QFile::copy(picture, paths.last());
        }
        return paths;
    }
    // The environment of the programs: the temporary folder above (Qt's runtime folder elsewhere, so that it
    // stays empty), and the converter's pixel cache on disk when asked.
    QProcessEnvironment environment(bool diskCache) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path());
        environment.remove(QStringLiteral("TESSARINE_DATA_DIR"));
        if (diskCache)
            test::forcePixelCacheOnDisk(environment);
        return environment;
    }
};

void start(QProcess& process, const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    test::withDefaultStopSignals(process);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
}

// Waits until `reached` holds while the process runs; false when it ends (or two minutes pass) first.
bool waitWhileRunning(QProcess& process, const std::function<bool()>& reached)
{
    QElapsedTimer watched;
    watched.start();
    while (process.state() == QProcess::Running && watched.elapsed() < 120000) {
        if (reached())
            return true;
        process.waitForFinished(5);
    }
    return false;
}

// The exit code of a run left to finish, -1 when it crashed or did not end within three minutes.
int finished(QProcess& process)
{
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList splitArguments(const Folders& folders, const QStringList& options, const QStringList& pictures)
{
    return QStringList{"--rows", QString::number(kRows), "--cols", QString::number(kCols), "--jobs", "1",
                       "--out", folders.out} +
           options + pictures;
}

} // namespace

class TestStranding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunIsClearedByTheNext_data();
    void killedRunIsClearedByTheNext();
    void windowClearsOnStart();
    void twoRunsIntoOneFolder_data();
    void twoRunsIntoOneFolder();

private:
    // Kills tessarine-split with SIGKILL in the middle of cutting a.jpg, b.jpg and c.jpg (with the converter:
    // while its pixel cache is on disk), and checks that it left its folders behind.
    void killMidRun(const Folders& folders, const QStringList& options);

    QTemporaryDir m_pictures;
    QString m_big;
    QString m_small;
};

void TestStranding::initTestCase()
{
    QVERIFY2(QFileInfo(test::splitProgram()).isExecutable(), "TESSARINE_BIN_DIR must name the built programs");
    m_big = test::writeTestJpeg(m_pictures.filePath(QStringLiteral("big.jpg")), 4000, 3000);
    m_small = test::writeTestJpeg(m_pictures.filePath(QStringLiteral("small.jpg")), 300, 200);
}

void TestStranding::killMidRun(const Folders& folders, const QStringList& options)
{
    const bool slow = isSlow(options);
    QProcess run;
    start(run, test::splitProgram(),
          splitArguments(folders, options, folders.copies(m_big, {"a", "b", "c"})), folders.environment(slow));
    const bool reached = waitWhileRunning(run, [&] {
        return hasStagingFolder(folders.out) && (!slow || test::pixelCacheOnDisk(folders.temp));
    });
    ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
    run.waitForFinished();
    QVERIFY2(reached, "the run ended before it could be killed in the middle");
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);
    QVERIFY(hasStagingFolder(folders.out));
    if (slow)
        QVERIFY(test::pixelCacheOnDisk(folders.temp));
}

void TestStranding::killedRunIsClearedByTheNext_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("re-encoding") << QStringList{"--quality", "80"};
    QTest::newRow("lossless") << QStringList{"--lossless"};
    QTest::newRow("converter, pixel cache on disk") << QStringList{"--method", "slow", "--quality", "80"};
}

void TestStranding::killedRunIsClearedByTheNext()
{
    QFETCH(QStringList, options);
    if (isSlow(options) && test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const Folders folders;
    killMidRun(folders, options);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = entriesIn(folders.out);

    QProcess next;
    start(next, test::splitProgram(), splitArguments(folders, options, folders.copies(m_small, {"d"})),
          folders.environment(false));
    QCOMPARE(finished(next), 0);
    QStringList expected = tilesOf({"d"}, options);
    for (const QString& name : before)
        if (!name.startsWith(QLatin1Char('.')))
            expected << name; // the tiles of pictures finished before the kill stay
    expected.sort();
    QCOMPARE(entriesIn(folders.out), expected);
    QCOMPARE(entriesIn(folders.temp), QStringList());
}

void TestStranding::windowClearsOnStart()
{
    // The window program, started after a killed run, removes the private folder (with the pixel cache) that the
    // run left in the temporary folder; the output folder is for the next run into it to clear.
    if (test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const Folders folders;
    killMidRun(folders, {"--method", "slow"});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!entriesIn(folders.temp).isEmpty());

    QProcess window;
    start(window, qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/tessarine"), {},
          folders.environment(false));
    // The settings file is written once the window has started.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.root.filePath(QStringLiteral("Veldmark.ini"))), 30000);
    QCOMPARE(entriesIn(folders.temp), QStringList());
    QVERIFY(window.state() == QProcess::Running);
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    QVERIFY(window.waitForFinished(30000));
}

void TestStranding::twoRunsIntoOneFolder_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("re-encoding") << QStringList{"--quality", "80"};
    QTest::newRow("converter") << QStringList{"--method", "slow", "--quality", "80"};
}

void TestStranding::twoRunsIntoOneFolder()
{
    // The second run starts while the first one's staging folder is there, and looks through the folder for
    // stranded ones then.
    QFETCH(QStringList, options);
    if (isSlow(options) && test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const Folders folders;
    QProcess first;
    QProcess second;
    start(first, test::splitProgram(), splitArguments(folders, options, folders.copies(m_big, {"a", "b", "c"})),
          folders.environment(false));
    QVERIFY(waitWhileRunning(first, [&] { return hasStagingFolder(folders.out); }));
    start(second, test::splitProgram(), splitArguments(folders, options, folders.copies(m_big, {"d", "e"})),
          folders.environment(false));
    QCOMPARE(finished(first), 0);
    QCOMPARE(finished(second), 0);
    QCOMPARE(entriesIn(folders.out), tilesOf({"a", "b", "c", "d", "e"}, options));
    QCOMPARE(entriesIn(folders.temp), QStringList());
}

QTEST_GUILESS_MAIN(TestStranding)
#include "test_stranding.moc"

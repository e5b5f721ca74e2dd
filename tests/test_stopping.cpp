// Ending early leaves nothing behind. tessarine-split stopped by SIGINT, SIGTERM or SIGHUP, and the window
// program closed or signalled, half way through a Fast or a Slow run of real pictures (the real ImageMagick for
// the Slow Method): the program ends with the expected status, the tiles of the picture finished before stay, and
// no hidden or temporary file in the output folder, no private folder in the temporary folder and no converter
// process are left. Some Slow runs are stopped while the converter keeps its pixel cache on disk, which must go
// as well.
//
// The window program runs in a child process: this test program started again with kWindowChild, which builds
// the window on a settings file of the test's, fills the list and presses "Start Splitting".

#include "app/application.h"
#include "app/mainwindow.h"
#include "services/settingsstore.h"
#include "joblist/joblistview.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"
#include "support/pixelcache.h"
#include "support/scripteddialogs.h"
#include "support/splitprocess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace tessarine;

namespace {

const char* const kWindowChild = "--window-child";
// What the window child returns when its run ended without being stopped.
constexpr int kRunNotStopped = 3;
constexpr int kRows = 20;
constexpr int kCols = 20;
const QStringList kBaseNames = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

enum class Method { Fast, Slow };

// Every entry of a folder, hidden ones and folders included, sorted.
QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The tiles of one picture: the Fast Method numbers them from 0001, the converter from 0000.
QStringList tilesOf(const QString& base, Method method)
{
    return test::tileNames(base, method == Method::Fast ? 1 : 0, kRows * kCols);
}

// The child processes of a process (read from /proc), with their state letter.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = name.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (command) state ppid ...": the command may hold blanks and brackets, so read after the last ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            children << pid;
    }
    return children;
}

// True once a process is gone or a zombie that no longer runs (its reaper may take a moment).
bool processEnded(pid_t pid)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2, 1) == "Z")
            return true;
        stat.close();
        QThread::msleep(20);
    }
    return false;
}

// The moment to stop a run of a.jpg, b.jpg, c.jpg: a's tiles are all in place, and b is being cut: its temporary
// tile files are in the output folder (Fast), or its staging folder is there and the converter runs (Slow), with
// its pixel cache on disk in the temporary folder `cacheIn` unless that is "".
bool inTheMiddle(const QString& out, Method method, pid_t runner, const QString& cacheIn)
{
    if (!cacheIn.isEmpty() && !test::pixelCacheOnDisk(cacheIn))
        return false;
    const QStringList entries = entriesIn(out);
    for (const QString& tile : tilesOf(kBaseNames[0], method))
        if (!entries.contains(tile))
            return false;
    const bool hidden = std::any_of(entries.begin(), entries.end(),
                                    [](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    return hidden && (method == Method::Fast || !childrenOf(runner).isEmpty());
}

// One output folder, one temporary folder and the three pictures, all below one temporary folder.
struct RunFolders {
    QTemporaryDir root;
    QString out = root.filePath(QStringLiteral("out"));
    QString temp = root.filePath(QStringLiteral("temp"));
    QString runtime = root.filePath(QStringLiteral("runtime"));
    QStringList pictures;

    explicit RunFolders(const QString& picture)
    {
        QDir().mkpath(out);
        QDir().mkpath(temp);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& base : kBaseNames) {
            pictures << root.filePath(base + QStringLiteral(".jpg"));
            QFile::copy(picture, pictures.last());
        }
    }
};

// A run that the test stops: started, watched until the middle of the run (or until it ends by itself), and
// waited for. Every converter process seen below the program is remembered.
struct StoppedRun {
    bool reachedMiddle = false;
    bool ended = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QSet<pid_t> converters;
};

// tessarine-split's arguments for a run of the three pictures, one after the other, with the method named.
QStringList splitArguments(const RunFolders& folders, Method method)
{
    return QStringList{"--rows", QString::number(kRows), "--cols", QString::number(kCols), "--quality", "80",
                       "--jobs", "1", "--out", folders.out, "--method", method == Method::Slow ? "slow" : "fast"} +
           folders.pictures;
}

// Starts program, sends `signal` once the run is in the middle, and waits for the end; with signal 0 the
// program is expected to stop by itself (its window is closed from inside) and is only watched.
// diskCache: the converter's pixel cache is put on disk, and the run stopped while it is there.
StoppedRun stopHalfWay(const QString& program, const QStringList& arguments, const RunFolders& folders,
                       Method method, int signal, bool diskCache = false)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folders.temp);
    environment.remove(QStringLiteral("TESSARINE_DATA_DIR"));
    // Qt puts a missing runtime folder into the temporary folder, which must stay empty here.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime);
    if (diskCache)
        test::forcePixelCacheOnDisk(environment);
    process.setProcessEnvironment(environment);
    test::withDefaultStopSignals(process);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    StoppedRun run;
    if (!process.waitForStarted())
        return run;
    const pid_t pid = static_cast<pid_t>(process.processId());

    QElapsedTimer watched;
    watched.start();
    while (process.state() == QProcess::Running && watched.elapsed() < 120000) {
        for (const pid_t child : childrenOf(pid))
            run.converters.insert(child);
        if (signal != 0 && inTheMiddle(folders.out, method, pid, diskCache ? folders.temp : QString())) {
            run.reachedMiddle = true;
            ::kill(pid, signal);
            break;
        }
        process.waitForFinished(2);
    }
    // Stopping must not wait for the picture or the converter to finish; the bound only catches a hang.
    run.ended = process.state() == QProcess::NotRunning || process.waitForFinished(30000);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    return run;
}

// What must hold after a run stopped in the middle of b.jpg: a's tiles stay, b's are all there or none (it may
// just have been finished when the stop came), c was never started, nothing hidden is left in the output folder
// and nothing in the temporary folder, and every converter seen has ended.
void checkNothingLeftBehind(const RunFolders& folders, const StoppedRun& run, Method method)
{
    const QStringList entries = entriesIn(folders.out);
    for (const QString& name : entries)
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(QStringLiteral("left behind: ") + name));
    QStringList expected = tilesOf(kBaseNames[0], method);
    const QStringList tilesOfB = tilesOf(kBaseNames[1], method);
    if (entries.contains(tilesOfB.first()))
        expected += tilesOfB;
    expected.sort();
    QCOMPARE(entries, expected);
    QCOMPARE(entriesIn(folders.temp), QStringList());
    if (method == Method::Slow)
        QVERIFY(!run.converters.isEmpty());
    for (const pid_t converter : run.converters)
        QVERIFY2(processEnded(converter), qPrintable(QStringLiteral("converter %1 still runs").arg(converter)));
}

// The window child: builds the window on the settings file `ini`, sets 20 x 20 tiles at quality 80 into `out`
// with the method named, lists the pictures and presses "Start Splitting". "close" closes the window once the
// run is in the middle; "signal" lets the window end on a stop signal, which the parent sends.
int runWindowChild(const QStringList& arguments)
{
    if (arguments.size() < 5)
        return 2;
    const Method method = arguments[0] == QLatin1String("slow") ? Method::Slow : Method::Fast;
    const bool closeItself = arguments[1] == QLatin1String("close");
    const QString ini = arguments[2];
    const QString out = arguments[3];

    SettingsStore settings(ini);
    ScriptedDialogs dialogs;
    Application app(settings, dialogs);
    app.start();
    const Form1Controls& ui = app.window().ui();
    ui.txtRows->setText(QString::number(kRows));
    ui.txtCols->setText(QString::number(kCols));
    ui.Option22->setChecked(true);
    ui.Slider1->setValue(80);
    ui.Option3->setChecked(true);
    ui.Text3->setText(out);
    (method == Method::Slow ? ui.Option1 : ui.Option2)->setChecked(true);
    for (const QString& picture : arguments.mid(4))
        ui.ListView1->appendEntry(picture);

    QTimer closer;
    if (closeItself) {
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (inTheMiddle(out, method, ::getpid(), test::pixelCacheForced() ? QDir::tempPath() : QString()))
                app.window().close();
        });
        closer.start(1);
    } else {
        app.endOnStopSignals();
    }
    ui.PushButton2->click();
    return kRunNotStopped;
}

} // namespace

class TestStopping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void splitterStoppedBySignal_data();
    void splitterStoppedBySignal();
    void converterDiesWithAKilledSplitter();
    void splitterStoppedWhileCuttingSeveral_data();
    void splitterStoppedWhileCuttingSeveral();
    void windowStoppedDuringRun_data();
    void windowStoppedDuringRun();
    void idleWindowEndsOnSignal_data();
    void idleWindowEndsOnSignal();

private:
    QTemporaryDir m_pictures;
    QString m_picture;
    QString m_smallerPicture; // for a pixel cache put on disk
    QString m_binaries;
};

void TestStopping::initTestCase()
{
    m_binaries = qEnvironmentVariable("TESSARINE_BIN_DIR");
    QVERIFY2(QFileInfo(m_binaries + QStringLiteral("/tessarine-split")).isExecutable(),
             "TESSARINE_BIN_DIR must name the folder of the built programs");
    // Big enough that each picture takes a noticeable while, so a run can be caught in the middle of one.
    m_picture = test::writeTestJpeg(m_pictures.filePath(QStringLiteral("big.jpg")), 6000, 4000);
    m_smallerPicture = test::writeTestJpeg(m_pictures.filePath(QStringLiteral("smaller.jpg")), 2400, 1600);
}

void TestStopping::splitterStoppedBySignal_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("diskCache");
    QTest::newRow("fast, SIGTERM") << Method::Fast << SIGTERM << false;
    QTest::newRow("fast, SIGINT") << Method::Fast << SIGINT << false;
    QTest::newRow("fast, SIGHUP") << Method::Fast << SIGHUP << false;
    QTest::newRow("slow, SIGTERM") << Method::Slow << SIGTERM << false;
    QTest::newRow("slow, SIGINT") << Method::Slow << SIGINT << false;
    QTest::newRow("slow, SIGHUP") << Method::Slow << SIGHUP << false;
    QTest::newRow("slow, pixel cache on disk, SIGTERM") << Method::Slow << SIGTERM << true;
    QTest::newRow("slow, pixel cache on disk, SIGINT") << Method::Slow << SIGINT << true;
}

void TestStopping::splitterStoppedBySignal()
{
    QFETCH(Method, method);
    QFETCH(int, signal);
    QFETCH(bool, diskCache);
    if (method == Method::Slow && test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const RunFolders folders(diskCache ? m_smallerPicture : m_picture);
    const StoppedRun run = stopHalfWay(m_binaries + QStringLiteral("/tessarine-split"),
                                       splitArguments(folders, method), folders, method, signal, diskCache);
    QVERIFY2(run.reachedMiddle, "the run ended before it could be stopped half way");
    QVERIFY2(run.ended, "the stopped run did not end");
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 128 + signal);
    checkNothingLeftBehind(folders, run, method);
}

void TestStopping::splitterStoppedWhileCuttingSeveral_data()
{
    // Two pictures cut at once: each worker's pulse looks for the signal, so the run ends in the middle of both.
    QTest::addColumn<QStringList>("options");
    QTest::newRow("two at once") << QStringList{"--jobs", "2", "--quality", "80"};
    QTest::newRow("lossless, two at once") << QStringList{"--jobs", "2", "--lossless"};
}

void TestStopping::splitterStoppedWhileCuttingSeveral()
{
    QFETCH(QStringList, options);
    const RunFolders folders(m_picture);
    const QStringList arguments = QStringList{"--rows", QString::number(kRows), "--cols", QString::number(kCols),
                                              "--out", folders.out} +
                                  options + folders.pictures;
    const StoppedRun run = stopHalfWay(m_binaries + QStringLiteral("/tessarine-split"), arguments, folders,
                                       Method::Fast, SIGTERM);
    QVERIFY2(run.reachedMiddle, "the run ended before it could be stopped half way");
    QVERIFY2(run.ended, "the stopped run did not end");
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 128 + SIGTERM);
    checkNothingLeftBehind(folders, run, Method::Fast);
}

void TestStopping::converterDiesWithAKilledSplitter()
{
    // SIGKILL leaves no chance for any clean-up; the converter is still ended by the system.
    if (test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const RunFolders folders(m_picture);
    const StoppedRun run = stopHalfWay(m_binaries + QStringLiteral("/tessarine-split"),
                                       splitArguments(folders, Method::Slow), folders, Method::Slow, SIGKILL);
    QVERIFY(run.reachedMiddle);
    QVERIFY(run.ended);
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    QVERIFY(!run.converters.isEmpty());
    for (const pid_t converter : run.converters)
        QVERIFY2(processEnded(converter), qPrintable(QStringLiteral("converter %1 still runs").arg(converter)));
}

void TestStopping::windowStoppedDuringRun_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<int>("signal"); // 0: the window is closed
    QTest::addColumn<bool>("diskCache");
    QTest::newRow("fast, closed") << Method::Fast << 0 << false;
    QTest::newRow("fast, SIGTERM") << Method::Fast << SIGTERM << false;
    QTest::newRow("fast, SIGHUP") << Method::Fast << SIGHUP << false;
    QTest::newRow("slow, closed") << Method::Slow << 0 << false;
    QTest::newRow("slow, SIGTERM") << Method::Slow << SIGTERM << false;
    QTest::newRow("slow, SIGINT") << Method::Slow << SIGINT << false;
    QTest::newRow("slow, pixel cache on disk, closed") << Method::Slow << 0 << true;
    QTest::newRow("slow, pixel cache on disk, SIGTERM") << Method::Slow << SIGTERM << true;
}

void TestStopping::windowStoppedDuringRun()
{
    QFETCH(Method, method);
    QFETCH(int, signal);
    QFETCH(bool, diskCache);
    if (method == Method::Slow && test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const RunFolders folders(diskCache ? m_smallerPicture : m_picture);
    const QStringList arguments = QStringList{kWindowChild, method == Method::Slow ? "slow" : "fast",
                                              signal == 0 ? "close" : "signal",
                                              folders.root.filePath(QStringLiteral("Veldmark.ini")), folders.out} +
                                  folders.pictures;

    const StoppedRun run = stopHalfWay(QCoreApplication::applicationFilePath(), arguments, folders, method,
                                       signal, diskCache);
    QVERIFY2(run.ended, "the stopped window did not end");
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode != kRunNotStopped, "the run ended before it could be stopped half way");
    // Closing the window is the program's normal end; a signal gives the shell's status for it.
    QCOMPARE(run.exitCode, signal == 0 ? 0 : 128 + signal);
    checkNothingLeftBehind(folders, run, method);
}

void TestStopping::idleWindowEndsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestStopping::idleWindowEndsOnSignal()
{
    // The real program, waiting for the user: it reads its settings at start-up and writes the sample list then.
    QFETCH(int, signal);
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.remove(QStringLiteral("TESSARINE_DATA_DIR"));
    program.setProcessEnvironment(environment);
    test::withDefaultStopSignals(program);
    program.start(m_binaries + QStringLiteral("/tessarine"), {});
    QVERIFY(program.waitForStarted());
    const QString ini = home.filePath(QStringLiteral("Veldmark.ini"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ini), 30000);
    QVERIFY(program.state() == QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kWindowChild) == 0)
        return runWindowChild(QCoreApplication::arguments().mid(2));
    TestStopping test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_stopping.moc"

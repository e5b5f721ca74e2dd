#include "services/processrunner.h"

#include "services/conversions.h"
#include "services/exitcleanup.h"
#include "services/failure.h"
#include "services/stopsignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessarine {

namespace {

// A start failure is told to the caller as its number plus this base (hexadecimal 80040000).
constexpr int kStartFailureBase = -2147221504;
constexpr int kCyclePauseMs = 100;
constexpr int kWaitTextFromCycle = 50;
constexpr int kCreepEveryCycles = 150;
// The longest the thread sleeps before the window gets to handle its events again.
constexpr int kSliceMs = 10;

// Why a program cannot be started, as a failure number: 53 when there is no such program, 70 when it is
// not something this user may run, 0 when nothing speaks against starting it.
int startObstacle(const QString& program)
{
    if (program.isEmpty())
        return FailureNumber::FileNotFound;
    const QString resolved =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        return FailureNumber::FileNotFound;
    const QFileInfo info(resolved);
    if (!info.exists())
        return FailureNumber::FileNotFound;
    if (info.isDir() || !info.isExecutable())
        return FailureNumber::PermissionDenied;
    return 0;
}

// The pause of one cycle, in short slices with the window's events handled between them. A stop signal ends the
// program after the slice in which it arrived (the window's close does so inside processEvents()).
void pauseKeepingTheWindowResponsive(QProcess& child, int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (qint64 left = ms; left > 0; left = ms - elapsed.elapsed()) {
        const int slice = static_cast<int>(std::min<qint64>(left, kSliceMs));
        if (child.state() != QProcess::NotRunning)
            child.waitForFinished(slice);
        else
            QThread::msleep(static_cast<unsigned long>(slice));
        StopSignals::exitIfReceived();
        QCoreApplication::processEvents();
    }
}

// Runs in the child between fork and exec: the system kills the child when Tessarine dies, also by SIGKILL,
// which leaves no chance for the exit clean-up. A parent that died before the request took effect ends the child
// at once.
void dieWithParent(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
}

// Registers a started child with the exit clean-up until the wait for it is over.
class RegisteredChild {
public:
    explicit RegisteredChild(pid_t pid) : m_pid(pid)
    {
        if (m_pid > 0)
            ExitCleanup::addProcess(m_pid);
    }
    ~RegisteredChild()
    {
        if (m_pid > 0)
            ExitCleanup::dropProcess(m_pid);
    }
    RegisteredChild(const RegisteredChild&) = delete;
    RegisteredChild& operator=(const RegisteredChild&) = delete;

private:
    pid_t m_pid;
};

int exitCodeOf(const QProcess& child)
{
    // A child killed by a signal reports the signal number; the shell's form keeps it apart from exit codes.
    return child.exitStatus() == QProcess::CrashExit ? 128 + child.exitCode() : child.exitCode();
}

} // namespace

std::optional<int> creepingBarValue(int cycle, int startValue, int jobCount)
{
    const int counted = cycle - kWaitTextFromCycle;
    if (counted < 0 || counted % kCreepEveryCycles != 0)
        return std::nullopt;
    if (jobCount == 0)
        throw Failure(FailureNumber::DivisionByZero, QStringLiteral("Division by zero"));
    const double share = 100.0 / jobCount;
    const double step = roundHalfEven(share / 10);
    const double limit = roundHalfEven(startValue + share - step);
    const double crept = startValue + static_cast<double>(counted / kCreepEveryCycles) * step;
    const double value = crept >= limit ? limit : crept;
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        throw Failure(FailureNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<int>(value);
}

// windowStyle is accepted whatever its value: a child has no window to show on this platform.
int RunAndWait(const QString& program, const QStringList& arguments, std::optional<int> /*windowStyle*/,
               ProgressSink* bar, const QString& caption, int startValue, int jobCount,
               const QProcessEnvironment& environment)
{
    // Starting: any failure becomes the negative result, and the bar is not touched.
    if (const int obstacle = startObstacle(program))
        return obstacle + kStartFailureBase;
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    // Like a hidden window: nothing to read from, and nothing it prints is kept.
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([parent = ::getpid()] { dieWithParent(parent); });
    // Started and registered in one step: an early end on another thread comes before the child exists or kills
    // it.
    std::optional<RegisteredChild> registered;
    bool started = false;
    ExitCleanup::withEndHeld([&] {
        child.start();
        started = child.waitForStarted(-1);
        if (started)
            registered.emplace(static_cast<pid_t>(child.processId()));
    });
    if (!started)
        return FailureNumber::InvalidCall + kStartFailureBase;

    // Waiting: the child is watched by its state, so an exit code of any value is never taken for "running".
    int cycles = 0;
    bool running = true;
    do {
        running = child.state() != QProcess::NotRunning;
        QCoreApplication::processEvents();
        pauseKeepingTheWindowResponsive(child, kCyclePauseMs);
        if (bar) {
            QCoreApplication::processEvents();
            ++cycles;
            if (cycles >= kWaitTextFromCycle) {
                QCoreApplication::processEvents();
                bar->setText(caption + (caption.isEmpty() ? QString() : QStringLiteral(", ")) +
                             QStringLiteral("Please wait.. ") + QString::number(cycles - kWaitTextFromCycle));
                if (const auto value = creepingBarValue(cycles, startValue, jobCount))
                    bar->setValue(*value);
                QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    } while (running);

    if (bar)
        bar->setText(caption.isEmpty() ? QStringLiteral("Progress Bar") : caption);
    return exitCodeOf(child);
}

} // namespace tessarine

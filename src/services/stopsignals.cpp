#include "services/stopsignals.h"

#include "services/exitcleanup.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine::StopSignals {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_received = 0;
// The wake-up pipe: [0] is read by the event loop's notifier, [1] written by the handler. Both ends are
// non-blocking (a full pipe already says "wake up") and closed in child processes.
int g_pipe[2] = {-1, -1};
bool g_installed = false;

extern "C" void onStopSignal(int signal)
{
    const int savedErrno = errno;
    if (g_received == 0)
        g_received = signal;
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void install()
{
    if (g_installed)
        return;
    g_installed = true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1; // the checks still see the signal; only the event loop is not woken
    for (const int signal : kStopSignals) {
        struct sigaction previous = {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

int received()
{
    return g_received;
}

void exitIfReceived()
{
    if (const int signal = g_received)
        ExitCleanup::exitNow(128 + signal);
}

void endFromEventLoop(QObject* parent)
{
    install();
    if (g_pipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { exitIfReceived(); });
}

} // namespace tessarine::StopSignals

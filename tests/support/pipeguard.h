#pragma once
// A named pipe put where a file is expected, with a guard that tells whether the code under test opened it and
// keeps a test from hanging if it did: a thread holds the pipe's writing end open (blocked until a reader
// comes), so a reader that opens the pipe is let through at once and then reads the end of the data.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tessarine::test {

class PipeGuard {
public:
    // Makes the pipe at `path` (which must not exist) and waits until the guard is waiting for a reader.
    explicit PipeGuard(const QString& path) : m_path(QFile::encodeName(path)) {
        m_made = ::mkfifo(m_path.constData(), 0644) == 0;
        if (!m_made)
            return;
        m_thread = std::thread([this] {
            m_guardTask.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
        waitUntilGuardBlocks();
    }
    ~PipeGuard() { release(); }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

    bool made() const { return m_made; }

    // True when something opened the pipe for reading since the guard was set: the guard no longer waits.
    // Ends the guard.
    bool wasOpened() {
        const bool opened = m_thread.joinable() && guardState() != Guard::Waits;
        release();
        return opened;
    }

private:
    enum class Guard { Waits, Runs, Ended };

    // The guard's thread sleeps only in its open of the pipe.
    Guard guardState() const {
        QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(m_guardTask.load()));
        if (!file.open(QIODevice::ReadOnly))
            return Guard::Ended;
        const QByteArray line = file.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size())
            return Guard::Ended;
        return line.at(close + 2) == 'S' ? Guard::Waits : Guard::Runs;
    }

    // The guard counts only once it sleeps in its open: a reader that came earlier would go unseen.
    void waitUntilGuardBlocks() const {
        while (m_guardTask.load() == 0)
            std::this_thread::yield();
        while (guardState() == Guard::Runs)
            std::this_thread::yield();
    }

    void release() {
        if (!m_thread.joinable())
            return;
        // Our own reader lets the guard's open return if nothing else did.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray m_path;
    bool m_made = false;
    std::thread m_thread;
    std::atomic<pid_t> m_guardTask{0};
};

} // namespace tessarine::test

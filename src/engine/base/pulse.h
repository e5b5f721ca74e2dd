#pragma once
// The pulse of long cutting work: a callback that the cutter and its decoders call now and then, on the thread
// that cuts, so that the caller can let window events run meanwhile (or end the program through
// ExitCleanup::exitNow). beat() calls it at its first use and then only when kIntervalMs have passed since the
// last call, so it costs nothing to call beat() for every few rows; now() calls it at once.
//
// The callback must not throw: beat() also runs inside libjpeg (its progress monitor), which an exception must
// not cross. Both are noexcept, so a callback that throws ends the program at once instead.

#include <QElapsedTimer>

#include <functional>
#include <utility>

namespace tessarine {

class Pulse {
public:
    static constexpr int kIntervalMs = 25;

    // A null callback is never called.
    explicit Pulse(std::function<void()> callback) : m_callback(std::move(callback)) {}

    void now() noexcept
    {
        m_sinceLast.start();
        if (m_callback)
            m_callback();
    }

    void beat() noexcept
    {
        if (!m_sinceLast.isValid() || m_sinceLast.elapsed() >= kIntervalMs)
            now();
    }

private:
    std::function<void()> m_callback;
    QElapsedTimer m_sinceLast;
};

} // namespace tessarine

/*
 * Runs posted jobs one at a time on a thread that the constructor starts. post, wait and the
 * destructor each wait for m_busy to clear, which the thread does only after a job returns, so at
 * most one job is ever pending or running.
 */
#include "engine/base/backgroundworker.h"

namespace tessarine {

// m_thread is the last member, so the mutex, the condition and the flags exist before loop()
// starts using them.
BackgroundWorker::BackgroundWorker() : m_thread([this] { loop(); }) {}

BackgroundWorker::~BackgroundWorker()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundWorker::post(std::function<void()> job)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_job = std::move(job);
        m_busy = true;
    }
    m_changed.notify_all();
}

void BackgroundWorker::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void BackgroundWorker::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || (m_busy && m_job); });
            // m_stopping is set only once m_busy is false, so a job already posted is always run
            // before the thread ends.
            if (m_stopping && !m_busy)
                return;
            job = std::move(m_job);
            m_job = nullptr;
        }
        job();
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

} // namespace tessarine

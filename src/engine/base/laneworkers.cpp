/*
 * Schedules batches of per-lane jobs under one mutex. post appends a batch and marks ready each
 * lane whose next job it is. Helpers and waitUntil take lanes from m_ready and run the jobs
 * unlocked, and complete advances the lane and drops finished batches from the front. Batch
 * numbers keep rising across abandon() through m_firstBatch, so a batch's index in m_batches is
 * its number less m_firstBatch.
 */
#include "engine/base/laneworkers.h"

#include <algorithm>
#include <utility>

namespace tessarine {

LaneWorkers::LaneWorkers(int helpers)
{
    for (int i = 0; i < helpers; ++i)
        m_threads.emplace_back([this] { helperLoop(); });
}

LaneWorkers::~LaneWorkers()
{
    abandon();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int LaneWorkers::helpersBeside(int atOnce)
{
    const int processors = std::max(1, int(std::thread::hardware_concurrency()));
    // Example: 8 processors and 2 pictures at once give 8 / 2 - 1 = 3 helpers each, or 4 threads
    // per picture with the cutting thread; 8 pictures give 0.
    return std::max(0, processors / std::max(1, atOnce) - 1);
}

void LaneWorkers::post(std::size_t lanes, Job job)
{
    {
        std::lock_guard lock(m_mutex);
        const std::size_t number = m_firstBatch + m_batches.size();
        // Lanes are reset only when the queue is empty, because each lane's next batch number must
        // carry on while earlier batches are unfinished.
        if (m_batches.empty())
            m_lanes.assign(lanes, Lane{number, false});
        m_batches.push_back(Batch{std::move(job), 0});
        // Only idle lanes whose next job is this batch become ready here; busy lanes are queued
        // again by complete.
        for (std::size_t lane = 0; lane < m_lanes.size(); ++lane)
            if (!m_lanes[lane].busy && m_lanes[lane].next == number)
                m_ready.push_back(lane);
    }
    m_changed.notify_all();
}

void LaneWorkers::waitUntil(std::size_t pending, const std::function<void()>& between)
{
    std::unique_lock lock(m_mutex);
    // After a failure this waits for every batch to go, since skipped jobs still pass through
    // complete.
    while (m_batches.size() > (m_failed ? 0 : pending)) {
        if (!hasReady()) {
            m_changed.wait(lock);
            continue;
        }
        run(take(), lock);
        if (between) {
            lock.unlock();
            between();
            lock.lock();
        }
    }
    if (m_failed) {
        m_failed = false;
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
}

void LaneWorkers::abandon() noexcept
{
    std::unique_lock lock(m_mutex);
    m_dropping = true; // no job starts any more
    m_ready.clear();
    // With m_dropping set, complete queues no lane again, so only jobs that were already running
    // finish.
    m_changed.wait(lock, [this] { return m_running == 0; });
    m_dropping = false;
    m_firstBatch += m_batches.size();
    m_batches.clear();
    m_lanes.clear();
    m_ready.clear();
    m_failed = false;
    m_failure = nullptr;
}

void LaneWorkers::helperLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || hasReady(); });
        if (m_stopping)
            return;
        run(take(), lock);
    }
}

bool LaneWorkers::hasReady() const
{
    return !m_ready.empty();
}

LaneWorkers::Pick LaneWorkers::take()
{
    const std::size_t lane = m_ready.front();
    m_ready.pop_front();
    m_lanes[lane].busy = true;
    ++m_running;
    return Pick{m_lanes[lane].next, lane};
}

void LaneWorkers::run(Pick pick, std::unique_lock<std::mutex>& lock)
{
    std::exception_ptr failure;
    if (!skipped(pick)) {
        // The batch stays in place until every lane has run it (a deque keeps its elements where they are as
        // batches are added at the back).
        const Job& job = m_batches[pick.batch - m_firstBatch].job;
        lock.unlock();
        try {
            job(pick.lane);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
    }
    // This is checked again after relocking, because an earlier failure may have come in while the
    // job ran. An earlier failure in (batch, lane) order replaces a later one, and a later one is
    // dropped.
    if (failure && !skipped(pick)) {
        m_failed = true;
        m_failedAt = pick;
        m_failure = failure;
    }
    complete(pick);
}

bool LaneWorkers::skipped(Pick pick) const
{
    // After a failure, only the jobs that a single thread would have run before it still run.
    if (!m_failed)
        return false;
    return pick.batch > m_failedAt.batch || (pick.batch == m_failedAt.batch && pick.lane > m_failedAt.lane);
}

void LaneWorkers::complete(Pick pick)
{
    Lane& lane = m_lanes[pick.lane];
    lane.busy = false;
    ++lane.next;
    ++m_batches[pick.batch - m_firstBatch].done;
    --m_running;
    if (!m_dropping && lane.next < m_firstBatch + m_batches.size())
        m_ready.push_back(pick.lane);
    // A batch leaves only after every lane has run or skipped it, which keeps its job alive for
    // lanes still behind.
    while (!m_batches.empty() && m_batches.front().done == m_lanes.size()) {
        m_batches.pop_front();
        ++m_firstBatch;
    }
    m_changed.notify_all();
}

} // namespace tessarine

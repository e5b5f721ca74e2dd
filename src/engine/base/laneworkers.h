#pragma once
// Helper threads that share the re-encoding cutter's work with the thread that cuts. The work comes in batches
// (one chunk of a band's rows), each split into lanes (the band's tiles): a lane's jobs run one at a time in the
// order of their batches, the jobs of different lanes at once, on the helpers or on the calling thread while it
// waits for room. So the thread that decodes keeps decoding while the helpers encode, and helps them only when
// they fall behind; with no helpers the calling thread runs every job itself, in the same order per lane.
//
// A job that throws fails its batch: the exception that comes first in the order of (batch, lane), the order a
// single thread would run them in, is the one thrown on the calling thread, and no job after it is started.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarine {

class LaneWorkers {
public:
    using Job = std::function<void(std::size_t lane)>;

    // Starts `helpers` threads (0 or more) besides the calling thread.
    explicit LaneWorkers(int helpers);
    ~LaneWorkers(); // abandon(), then ends the threads
    LaneWorkers(const LaneWorkers&) = delete;
    LaneWorkers& operator=(const LaneWorkers&) = delete;

    // Helper threads beside a thread that cuts, when `atOnce` pictures are cut at the same time: the processors
    // are shared among the pictures, so that there are never more busy threads than processors. When the
    // pictures cut at once take every processor, each is cut by its own thread alone.
    static int helpersBeside(int atOnce);

    // Queues a batch: job(lane) for every lane below `lanes`. Every batch queued until the queue is empty again
    // has the same number of lanes.
    void post(std::size_t lanes, Job job);
    // Runs queued jobs on the calling thread, calling between() after each, until at most `pending` batches are
    // unfinished (none, once a job has failed); then throws the failure, if any.
    void waitUntil(std::size_t pending, const std::function<void()>& between);
    // Drops the jobs not yet started and waits for the running ones. The queue is then empty.
    void abandon() noexcept;

private:
    struct Batch {
        Job job;
        std::size_t done = 0; // jobs of this batch run or skipped
    };
    struct Lane {
        std::size_t next = 0; // the batch (by number) of this lane's next job
        bool busy = false;
    };
    struct Pick {
        std::size_t batch;
        std::size_t lane;
    };

    void helperLoop();
    bool hasReady() const;
    Pick take();
    void run(Pick pick, std::unique_lock<std::mutex>& lock);
    bool skipped(Pick pick) const;
    void complete(Pick pick);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;     // the unfinished batches, the oldest first
    std::size_t m_firstBatch = 0;    // the number of m_batches.front()
    std::vector<Lane> m_lanes;
    std::deque<std::size_t> m_ready; // lanes whose next job may start, about the oldest first
    std::size_t m_running = 0;
    bool m_failed = false;
    Pick m_failedAt{};
    std::exception_ptr m_failure;
    bool m_dropping = false; // while abandon() waits for the running jobs
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace tessarine

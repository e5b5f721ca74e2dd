#pragma once
// One background thread that runs one job at a time: the cutter hands it the encoding of a chunk of rows while
// it decodes the next chunk itself, so decoding and encoding overlap on two cores.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessarine {

class BackgroundWorker {
public:
    BackgroundWorker();
    ~BackgroundWorker(); // waits for the running job, then ends the thread
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Starts a job; waits first for the previous one. The job must not throw.
    void post(std::function<void()> job);
    // Waits until the posted job (if any) has finished.
    void wait();

private:
    void loop();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tessarine

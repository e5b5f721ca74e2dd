/*
 * Shares one counter of the next picture among the workers under a single mutex. Each worker
 * claims indices in rising order, runs work outside the lock and parks the result in that index's
 * slot. Meanwhile the calling thread waits for slot 0, then slot 1 and so on, moving each result
 * out and clearing its slot before it delivers it. All threads are joined only after the last
 * delivery.
 */
#include "cli/batchrunner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessarine {

void BatchRunner::run(int count, int jobs, const std::function<PictureResult(int index)>& work,
                      const std::function<void(int index, PictureResult& result)>& deliver,
                      const std::function<void()>& idle)
{
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::optional<PictureResult>> results(std::size_t(std::max(count, 0)));
    int next = 0;
    auto worker = [&] {
        for (;;) {
            int index = 0;
            {
                std::lock_guard lock(mutex);
                if (next >= count)
                    return;
                index = next++;
            }
            PictureResult result = work(index);
            {
                std::lock_guard lock(mutex);
                results[std::size_t(index)] = std::move(result);
            }
            finished.notify_one();
        }
    };
    std::vector<std::thread> threads;
    // At least one worker even for a count of 0, where it returns at once, and never more workers
    // than pictures: jobs 8 with 3 pictures starts 3.
    const int workers = std::clamp(jobs, 1, std::max(count, 1));
    threads.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(worker);

    for (int delivered = 0; delivered < count; ++delivered) {
        std::optional<PictureResult> result;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                // The timed wait wakes at least every 100 ms, so idle runs while an early picture
                // holds up delivery even if later results keep arriving.
                finished.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return results[std::size_t(delivered)].has_value(); });
                if (results[std::size_t(delivered)]) {
                    result = std::move(results[std::size_t(delivered)]);
                    results[std::size_t(delivered)].reset();
                    break;
                }
            }
            if (idle)
                idle();
        }
        // deliver runs outside the lock, so workers go on cutting while results are handed over.
        deliver(delivered, *result);
        if (idle)
            idle();
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace tessarine

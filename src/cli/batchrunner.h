#pragma once
// Runs the pictures of a tessarine-split run on up to N worker threads and hands their results back on the
// calling thread in the order of the input, each as soon as it and every picture before it are done, so that
// messages and the manifest keep the input's order however the work overlaps.

#include "cli/picturejob.h"

#include <functional>

namespace tessarine {

class BatchRunner {
public:
    // Runs work(i) for i = 0..count-1, at most `jobs` at a time, each on a worker thread. deliver(i, result) is
    // called on the calling thread in the order of i; idle() is called there too, about ten times a second while
    // it waits (for progress and for stop signals). Returns when every result is delivered.
    static void run(int count, int jobs, const std::function<PictureResult(int index)>& work,
                    const std::function<void(int index, PictureResult& result)>& deliver,
                    const std::function<void()>& idle);
};

} // namespace tessarine

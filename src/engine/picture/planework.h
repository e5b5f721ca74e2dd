#pragma once
// What is left to do on rows of MCUs that PlaneStream has decoded with the inverse DCT deferred (see
// DeferredIdct): transform their blocks into the rows. complete() does it once, on whichever thread asks first; a
// caller that comes while it runs waits until it is done, so that every caller may read the rows when complete()
// returns.

#include "engine/jpeg/deferredidct.h"

#include <mutex>

namespace tessarine {

class PlaneWork {
public:
    void complete();

private:
    friend class PlaneStream;
    std::mutex m_mutex;
    bool m_done = true;
    DeferredIdct::Blocks m_blocks;
};

} // namespace tessarine

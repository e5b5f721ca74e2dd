#pragma once
// What is left to do on rows of MCUs that PlaneStream has decoded with the inverse DCT deferred (see
// DeferredIdct): transform their blocks into the rows, then, when the planes are kept, append the rows to the
// spill. complete() does it once, on whichever thread asks first; a caller that comes while it runs waits until it
// is done, so that every caller may read the rows when complete() returns.
//
// The spill takes its rows in order: a stream's works must be completed in the order it handed them out.

#include "engine/jpeg/deferredidct.h"

#include <array>
#include <mutex>
#include <vector>

namespace tessarine {

class PlaneSpill;

class PlaneWork {
public:
    void complete();

private:
    friend class PlaneStream;
    std::mutex m_mutex;
    bool m_done = true;
    DeferredIdct::Blocks m_blocks;
    PlaneSpill* m_spill = nullptr;
    std::vector<std::array<unsigned char**, 4>> m_spillRows; // each row of MCUs as PlaneSpill::append takes it
};

} // namespace tessarine

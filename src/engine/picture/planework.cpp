/*
 * Runs the deferred transform at most once, under the work's lock.
 */
#include "engine/picture/planework.h"

namespace tessarine {

void PlaneWork::complete()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done)
        return;
    m_blocks.transform();
    m_done = true;
}

} // namespace tessarine

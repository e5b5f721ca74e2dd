#include "engine/picture/planework.h"

#include "engine/picture/planespill.h"

namespace tessarine {

void PlaneWork::complete()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done)
        return;
    m_blocks.transform();
    if (m_spill) {
        for (const std::array<unsigned char**, 4>& planes : m_spillRows)
            m_spill->append(planes.data());
    }
    m_done = true;
}

} // namespace tessarine

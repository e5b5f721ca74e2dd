/*
 * Lays out one coding unit's blocks: each scan component in turn gets h×v blocks (one when the
 * scan has a single component), and the first of each is flagged. Y 2×2, Cb and Cr give six
 * blocks, with firsts at 0, 4 and 5.
 */
#include "engine/lossless/unitblocks.h"

namespace tessarine {

bool UnitBlocks::lay(const ScanComponents& components)
{
    const bool single = components.count == 1;
    m_count = 0;
    for (int i = 0; i < components.count; ++i) {
        const ScanComponents::Frame& frame = components.frame[components.scan[i].frameIndex];
        const int blocks = single ? 1 : frame.hSampling * frame.vSampling;
        // Checked before any block is written, so the arrays never overflow.
        if (m_count + blocks > D_MAX_BLOCKS_IN_MCU)
            return false;
        for (int b = 0; b < blocks; ++b) {
            m_component[m_count] = std::uint8_t(i);
            m_first[m_count] = b == 0;
            ++m_count;
        }
    }
    return true;
}

} // namespace tessarine

/*
 * Tracks a bit position in a scan's coded data against its restart offsets, which are byte offsets
 * that must be met in order.
 */
#include "engine/lossless/bitreader.h"

namespace tessarine {

bool BitReader::passRestart()
{
    const std::vector<std::uint64_t>& restarts = m_scan.restarts();
    // Restarts sit on byte boundaries, so at bit 13 the aligned position is 16, which matches only
    // a restart at byte 2.
    const std::uint64_t aligned = (m_pos + 7) / 8 * 8;
    if (m_nextRestart >= restarts.size() || aligned != restarts[m_nextRestart] * 8)
        return false;
    ++m_nextRestart;
    m_pos = aligned;
    return true;
}

bool BitReader::inside() const
{
    const std::vector<std::uint64_t>& restarts = m_scan.restarts();
    return m_pos <= (m_nextRestart < restarts.size() ? restarts[m_nextRestart] : m_scan.size()) * 8;
}

bool BitReader::atEnd() const
{
    return m_scan.ended() && m_nextRestart == m_scan.restarts().size() && (m_pos + 7) / 8 == m_scan.size();
}

} // namespace tessarine

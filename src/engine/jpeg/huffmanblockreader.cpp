#include "engine/jpeg/huffmanblockreader.h"

namespace tessarine {

bool HuffmanBlockReader::decodeBlock(const HuffmanDecoder& dc, const HuffmanDecoder& ac, std::int32_t& predictor,
                                     std::int16_t* zigzag)
{
    const unsigned char* b = m_scan.bytes();
    std::uint64_t p = m_pos;
    // Every read takes one code with its value bits (at most 16 + 16), which the 57 valid bits of a window hold.
    std::int32_t difference = 0;
    unsigned used = 0;
    if (!readDc(dc, peekBits(b, p), difference, used))
        return false;
    // Added as unsigned: the differences of a damaged scan may pile up past the int range, and wrap as libjpeg's do.
    predictor = std::int32_t(std::uint32_t(predictor) + std::uint32_t(difference));
    zigzag[0] = std::int16_t(predictor);
    p += used;
    int length = 0;
    int symbol = 0;
    for (int k = 1; k < 64;) {
        const std::uint64_t w = peekBits(b, p);
        if (!ac.find(w, length, symbol)) {
            m_badCode = true;
            return false;
        }
        const int run = symbol >> 4;
        const int size = symbol & 15;
        p += std::uint64_t(length + size);
        if (size == 0) {
            if (run != 15)
                break; // the end of the block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return false;
        zigzag[k++] = std::int16_t(ExtendValue(std::uint32_t((w << length) >> (64 - size)), size));
    }
    m_pos = p;
    return true;
}

bool HuffmanBlockReader::passRestart()
{
    const std::vector<std::uint64_t>& restarts = m_scan.restarts();
    const std::uint64_t aligned = (m_pos + 7) / 8 * 8;
    if (m_nextRestart >= restarts.size() || aligned != restarts[m_nextRestart] * 8)
        return false;
    ++m_nextRestart;
    m_pos = aligned;
    return true;
}

bool HuffmanBlockReader::inside() const
{
    const std::vector<std::uint64_t>& restarts = m_scan.restarts();
    return m_pos <= (m_nextRestart < restarts.size() ? restarts[m_nextRestart] : m_scan.size()) * 8;
}

bool HuffmanBlockReader::atEnd() const
{
    return m_scan.ended() && m_nextRestart == m_scan.restarts().size() && (m_pos + 7) / 8 == m_scan.size();
}

} // namespace tessarine

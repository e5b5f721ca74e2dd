/*
 * Copies the source DC table, appends the categories 0..11 that it lacks, then derives each
 * category's code.
 */
#include "engine/jpeg/dcencoder.h"

namespace tessarine {

void DcEncoder::build(const HuffmanTable& source)
{
    m_table = source;
    bool present[16] = {};
    for (int i = 0; i < m_table.count; ++i)
        if (m_table.values[i] < 16)
            present[m_table.values[i]] = true;
    // Adds up the code space used, out of 0x10000: a code of length l takes 2^(16-l) of it.
    std::uint32_t used = 0;
    for (int l = 1; l <= 16; ++l)
        used += std::uint32_t(m_table.bits[l]) << (16 - l);
    int missing = 0;
    for (int s = 0; s <= 11; ++s)
        missing += present[s] ? 0 : 1;
    // The all-ones code stays unused.
    if (missing > 0 && used + std::uint32_t(missing) <= 0xFFFFu && m_table.count + missing <= 256 &&
        m_table.bits[16] + missing <= 255) {
        for (int s = 0; s <= 11; ++s)
            if (!present[s])
                m_table.values[m_table.count++] = std::uint8_t(s);
        // New values go after every existing one at length 16, so the canonical codes already
        // assigned keep their bits.
        m_table.bits[16] = std::uint8_t(m_table.bits[16] + missing);
    }
    m_codes = HuffmanCodes::of(m_table);
}

} // namespace tessarine

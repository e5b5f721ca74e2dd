/*
 * Builds a decoder from a table's per-length counts by walking its canonical codes: short codes
 * fill the lookup tables, and longer ones are found through each length's largest code and value
 * offset.
 */
#include "engine/jpeg/huffmandecoder.h"

namespace tessarine {

bool HuffmanDecoder::build(const HuffmanTable& table, bool dc)
{
    std::int32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        // Codes of one length are consecutive, so this offset plus a code gives its symbol's
        // index.
        m_valueOffset[length] = k - code;
        // -1 when the length has no codes; slow() then never matches it.
        m_maxCode[length] = table.bits[length] ? code + table.bits[length] - 1 : -1;
        for (int i = 0; i < table.bits[length]; ++i, ++k, ++code) {
            // A code that does not fit its length is refused before it would be looked up past the table's end.
            if (k >= 256 || code >= std::int32_t(1) << length)
                return false;
            const int symbol = table.values[k];
            if (dc && symbol > 15)
                return false;
            m_values[k] = std::uint8_t(symbol);
            if (length <= kLook) {
                // A code of `length` bits fills every kLook-bit entry it prefixes: 1 << (11 - 3) =
                // 256 entries for a 3-bit code.
                const int first = code << (kLook - length);
                for (int j = 0; j < 1 << (kLook - length); ++j) {
                    m_look[first + j] = std::uint16_t(length << 8 | symbol);
                    m_steps[first + j] = stepOf(length, symbol);
                }
            }
        }
        // Refuses the all-ones code and codes that outgrow their length.
        if (code >= std::int32_t(1) << length)
            return false;
        code <<= 1;
    }
    return true;
}

} // namespace tessarine

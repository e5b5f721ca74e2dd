#pragma once
// Finds the symbols of one Huffman table in a scan's bits: short codes by their first kLook bits with one look in
// a table, longer ones (rare) by length, as libjpeg does.

#include "engine/jpeg/huffmantable.h"

#include <cstdint>

namespace tessarine {

class HuffmanDecoder {
public:
    // Codes up to this long are found with one look in a table.
    static constexpr int kLook = 11;

    // An AC code found: its bits and the value bits after it, and how far it moves along the block (64: the end).
    struct Step {
        std::uint8_t bits = 0;
        std::uint8_t advance = 0;
    };

    // The step of the AC symbol `symbol` whose code is `length` bits long.
    static Step stepOf(int length, int symbol)
    {
        const int size = symbol & 15;
        const int run = symbol >> 4;
        const int advance = size != 0 ? run + 1 : run == 15 ? 16 : 64;
        return Step{std::uint8_t(length + size), std::uint8_t(advance)};
    }

    // False for a table libjpeg would refuse: more than 256 codes, codes that do not fit their lengths (the
    // all-ones code included), a DC symbol over 15.
    bool build(const HuffmanTable& table, bool dc);

    // For the first kLook bits of the data: (length << 8) | symbol of the code there; 0 for a longer code, or none.
    std::uint16_t look(std::uint64_t first) const { return m_look[first]; }
    // AC only: the step of the code at the start of those bits; bits 0 for a longer code, or none.
    const Step& step(std::uint64_t first) const { return m_steps[first]; }

    // The symbol whose code is at the top of w (a short code by the table, a longer one by length); false when there
    // is none.
    bool find(std::uint64_t w, int& length, int& symbol) const
    {
        const std::uint16_t entry = look(w >> (64 - kLook));
        length = entry >> 8;
        symbol = entry & 0xFF;
        return entry != 0 || slow(w, length, symbol);
    }

    // The symbol whose code is a longer one at the top of w; false when there is none.
    bool slow(std::uint64_t w, int& length, int& symbol) const
    {
        const auto top = std::int32_t(w >> 48);
        for (int l = kLook + 1; l <= 16; ++l) {
            const std::int32_t code = top >> (16 - l);
            if (code <= m_maxCode[l]) {
                length = l;
                symbol = m_values[m_valueOffset[l] + code];
                return true;
            }
        }
        return false;
    }

private:
    std::uint16_t m_look[1 << kLook] = {};
    Step m_steps[1 << kLook] = {};
    std::int32_t m_maxCode[17] = {};
    std::int32_t m_valueOffset[17] = {};
    std::uint8_t m_values[256] = {};
};

} // namespace tessarine

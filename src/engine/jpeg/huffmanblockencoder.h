#pragma once
// Codes blocks with Huffman tables: table 0 for the first component, 1 for the others. It starts with JPEG's
// standard tables (libjpeg's defaults), which hold a code for every value a picture of 8-bit samples can have;
// after a counting pass over the same blocks it can make the optimal ones instead.

#include "engine/jpeg/huffmancodes.h"
#include "engine/jpeg/huffmantable.h"
#include "engine/jpeg/stuffedbitwriter.h"

#include <QByteArray>

#include <cstdint>

namespace tessarine {

class HuffmanBlockEncoder {
public:
    // Starts with the standard tables, taken from libjpeg. Throws CutFailure (too big) when libjpeg cannot be set
    // up.
    HuffmanBlockEncoder();

    // The DHT markers of the tables `components` components use.
    QByteArray tableMarkers(int components) const;
    // The table slot of a component.
    static int slotOf(int component) { return component == 0 ? 0 : 1; }

    // The first of two passes: counts the symbols the block will be coded with (predictor as for encode()).
    // False for a coefficient out of the range any table can code.
    bool count(const std::int16_t* block, int component, int& predictor)
    {
        return walk(block, predictor, [&](bool ac, int symbol, std::uint32_t, int) {
            ++m_counts[slotOf(component)][ac][symbol];
            return true;
        });
    }
    // After the counting pass: the tables become the optimal ones for the symbols counted (JPEG's Annex K.2, as
    // libjpeg makes them), for every slot that had any.
    void optimise();

    // Codes one block of the component into the sink; predictor is the component's last DC value. False for a
    // coefficient the tables have no code for.
    bool encode(const std::int16_t* block, int component, int& predictor, StuffedBitWriter& sink) const
    {
        const HuffmanCodes* codes = m_codes[slotOf(component)];
        return walk(block, predictor, [&](bool ac, int symbol, std::uint32_t bits, int size) {
            const int length = codes[ac].length[symbol];
            if (length == 0)
                return false;
            sink.bits((std::uint32_t(codes[ac].code[symbol]) << size) | bits, length + size);
            return true;
        });
    }

private:
    static HuffmanTable optimalTable(const long* counts);
    // Bits needed for |value|: its JPEG category.
    static int categoryOf(int value)
    {
        return MagnitudeCategory(unsigned(value < 0 ? -value : value));
    }
    // Hands each symbol of the block to hand(ac, symbol, value bits, their count), in coding order; false when
    // hand refuses one or a value is out of range.
    template <typename Emit>
    static bool walk(const std::int16_t* block, int& predictor, Emit&& hand)
    {
        const int difference = block[0] - predictor;
        predictor = block[0];
        int size = categoryOf(difference);
        if (size > 15 || !hand(false, size, std::uint32_t(difference < 0 ? difference - 1 : difference) &
                                                ((1u << size) - 1),
                               size))
            return false;
        // The AC coefficients that are not zero, as bits: most are zero, and going from one to the next by the
        // mask spares a branch per coefficient.
        std::uint64_t nonZero = 0;
        for (int k = 1; k < 64; ++k)
            nonZero |= std::uint64_t(block[k] != 0) << k;
        int last = 0;
        for (; nonZero != 0; nonZero &= nonZero - 1) {
            const int k = __builtin_ctzll(nonZero);
            int run = k - last - 1;
            last = k;
            for (; run > 15; run -= 16)
                if (!hand(true, 0xF0, 0, 0))
                    return false;
            const int value = block[k];
            size = categoryOf(value);
            if (size > 15 ||
                !hand(true, (run << 4) | size, std::uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1), size))
                return false;
        }
        return last == 63 || hand(true, 0x00, 0, 0);
    }

    HuffmanTable m_tables[2][2]; // [slot][0 DC, 1 AC]
    HuffmanCodes m_codes[2][2];
    long m_counts[2][2][256] = {};
};

} // namespace tessarine

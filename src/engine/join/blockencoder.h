#pragma once
// Codes blocks with the standard Huffman tables of JPEG (libjpeg's defaults: table 0 for the first component, 1
// for the others), which hold a code for every value a picture of 8-bit samples can have.

#include "engine/join/unitshape.h"
#include "engine/lossless/bytesink.h"
#include "engine/lossless/huffmantable.h"

#include <QByteArray>

namespace tessarine {

class BlockEncoder {
public:
    // Takes the tables from libjpeg. Throws CutFailure (too big) when libjpeg cannot be set up.
    BlockEncoder();

    // The DHT markers of the tables `components` components use.
    QByteArray tableMarkers(int components) const;
    // The table slot of a component.
    static int slotOf(int component) { return component == 0 ? 0 : 1; }

    // Codes one block of the component into the sink; predictor is the component's last DC value. False for a
    // coefficient no table has a code for (out of the range of 8-bit samples).
    inline bool encode(const std::int16_t* block, int component, int& predictor, ByteSink& sink) const;

private:
    struct Codes {
        std::uint16_t code[256] = {};
        std::uint8_t length[256] = {}; // 0: no code
    };
    static Codes codesOf(const HuffmanTable& table);
    // Bits needed for |value|: its JPEG category.
    static int categoryOf(int value)
    {
        const unsigned magnitude = unsigned(value < 0 ? -value : value);
        return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
    }

    HuffmanTable m_tables[2][2]; // [slot][0 DC, 1 AC]
    Codes m_dc[2];
    Codes m_ac[2];
};

inline bool BlockEncoder::encode(const std::int16_t* block, int component, int& predictor, ByteSink& sink) const
{
    const int slot = slotOf(component);
    const Codes& dc = m_dc[slot];
    const Codes& ac = m_ac[slot];
    const int difference = block[0] - predictor;
    predictor = block[0];
    int size = categoryOf(difference);
    if (size > 15 || dc.length[size] == 0)
        return false;
    const std::uint32_t dcBits = std::uint32_t(difference < 0 ? difference - 1 : difference) & ((1u << size) - 1);
    sink.bits((std::uint32_t(dc.code[size]) << size) | dcBits, dc.length[size] + size);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int value = block[k];
        if (value == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16)
            sink.bits(ac.code[0xF0], ac.length[0xF0]);
        size = categoryOf(value);
        const int symbol = (run << 4) | size;
        if (size > 15 || ac.length[symbol] == 0)
            return false;
        const std::uint32_t valueBits = std::uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1);
        sink.bits((std::uint32_t(ac.code[symbol]) << size) | valueBits, ac.length[symbol] + size);
        run = 0;
    }
    if (run > 0)
        sink.bits(ac.code[0], ac.length[0]);
    return true;
}

} // namespace tessarine

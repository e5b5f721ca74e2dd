#pragma once
// A Huffman table as a DHT marker holds it: how many codes each length has, and the symbols in code order.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace tessarine {

// The JPEG category of a coefficient or DC difference of this magnitude (|value|): the number of bits its value
// takes after its Huffman code.
inline int MagnitudeCategory(std::uint32_t magnitude)
{
    return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// The signed value that `size` (1 to 16) bits after a Huffman code stand for, as the coded data holds a
// coefficient or a DC difference: the inverse of MagnitudeCategory's coding.
inline int ExtendValue(std::uint32_t bits, int size)
{
    return bits < (std::uint32_t(1) << (size - 1)) ? int(bits) - (1 << size) + 1 : int(bits);
}

struct HuffmanTable {
    std::uint8_t bits[17] = {}; // bits[l]: how many codes are l bits long
    std::uint8_t values[256] = {};
    int count = 0;

    // The table libjpeg's header reader kept; an empty one for none. At most 256 symbols are taken.
    static HuffmanTable of(const JHUFF_TBL* table);
};

} // namespace tessarine

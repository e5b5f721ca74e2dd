#pragma once
// The encoding side of a Huffman table: the code of each symbol and its length, assigned to the table's symbols in
// order as JPEG assigns them (the shortest first, each code one more than the one before). The encoders code by it.

#include "engine/jpeg/huffmantable.h"

#include <cstdint>

namespace tessarine {

struct HuffmanCodes {
    std::uint16_t code[256] = {};
    std::uint8_t length[256] = {}; // 0: the table has no code for the symbol

    // A symbol the table holds twice keeps its first code.
    static HuffmanCodes of(const HuffmanTable& table);
};

} // namespace tessarine

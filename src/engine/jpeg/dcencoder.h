#pragma once
// Codes for a tile's DC differences: the source's DC table, with the categories it lacks added as 16-bit codes
// where there is room, so that the source's own codes (copied as they are) keep their meaning. The tile's DHT
// marker holds table().

#include "engine/jpeg/huffmancodes.h"
#include "engine/jpeg/huffmantable.h"

#include <cstdint>

namespace tessarine {

class DcEncoder {
public:
    void build(const HuffmanTable& source);

    const HuffmanTable& table() const { return m_table; }
    // The code of DC category `size` (0..15) and its length; length 0: the table has none.
    std::uint16_t code(int size) const { return m_codes.code[size]; }
    std::uint8_t length(int size) const { return m_codes.length[size]; }

private:
    HuffmanTable m_table;
    HuffmanCodes m_codes;
};

} // namespace tessarine

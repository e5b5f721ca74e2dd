#pragma once
// The blocks of a tile read whole at once from its reader and held, so that the tile's file and decoder can
// go at once: the joiner keeps at most kMaxOpenTiles tiles open, and reads the others of a band this way. Its
// memory is the tile's blocks (128 bytes a block).

#include "engine/join/tileblocks.h"

#include <cstddef>
#include <vector>

namespace tessarine {

class HeldBlocks : public TileBlocks {
public:
    // Reads `rows` rows of `rowBlocks` blocks each from `from` (which may go afterwards). Throws what it
    // throws.
    HeldBlocks(TileBlocks& from, int rows, std::size_t rowBlocks);

    void readRow(ZigzagBlock* blocks) override;

private:
    std::vector<std::int16_t> m_coefficients;
    std::size_t m_rowValues = 0; // coefficients in a row
    std::size_t m_next = 0;      // where the next row starts
};

} // namespace tessarine

/*
 * Keeps a whole tile's coefficients in one flat vector and hands out rows in order by copying
 * them, tracking the next row's start in m_next.
 */
#include "engine/join/heldblocks.h"

#include <algorithm>

namespace tessarine {

HeldBlocks::HeldBlocks(TileBlocks& from, int rows, std::size_t rowBlocks)
    : m_coefficients(std::size_t(rows) * rowBlocks * 64), m_rowValues(rowBlocks * 64) {
    for (int row = 0; row < rows; ++row)
        from.readRow(reinterpret_cast<ZigzagBlock*>(m_coefficients.data() + std::size_t(row) * m_rowValues));
}

void HeldBlocks::readRow(ZigzagBlock* blocks) {
    // Callers ask for no more rows than were held; nothing here checks that.
    std::copy_n(m_coefficients.data() + m_next, m_rowValues, &blocks[0][0]);
    m_next += m_rowValues;
}

} // namespace tessarine

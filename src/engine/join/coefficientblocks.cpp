/*
 * Serves the blocks of one tile whose coefficients libjpeg reads whole at construction. Each
 * readRow() then copies the next row of units out of libjpeg's virtual block arrays into the
 * caller's buffer, reordering each block from natural order to zigzag. Rows come only in order,
 * since m_row advances once per call and there is no seek.
 */
#include "engine/join/coefficientblocks.h"

#include "engine/join/joinfailures.h"
#include "engine/join/tilereader.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/jpeg/zigzag.h"

namespace tessarine {

CoefficientBlocks::CoefficientBlocks(TileReader& tile, const UnitShape& shape)
    : m_tile(tile), m_shape(shape) {
    // A null result means libjpeg failed, and the tile's own damage failure is thrown.
    m_arrays = tile.read([&] { return ReadCoefficients(&tile.cinfo()); });
    if (!m_arrays)
        throw tile.damaged();
    // Coefficients that read without error can still lack scans when the file stops early, and
    // that is reported as a premature end.
    if (!ScansComplete(tile.decompressor()))
        throw TileDamaged(tile.path(), QStringLiteral("Premature end of JPEG file"));
    // Counted from the pixel width, so blocks past the last unit are never copied.
    m_unitsAcross = shape.unitsAcross(int(tile.cinfo().image_width));
}

void CoefficientBlocks::readRow(ZigzagBlock* blocks) {
    auto* cinfo = reinterpret_cast<j_common_ptr>(&m_tile.cinfo());
    for (int c = 0; c < m_shape.components; ++c) {
        const int h = m_shape.h[c];
        const int v = m_shape.v[c];
        const JBLOCKARRAY rows = m_tile.read(
            [&] { return AccessBlockRows(cinfo, m_arrays[c], m_row * JDIMENSION(v), JDIMENSION(v), false); });
        for (int y = 0; y < v; ++y) {
            for (int u = 0; u < m_unitsAcross; ++u) {
                for (int x = 0; x < h; ++x) {
                    const JDIMENSION column = JDIMENSION(u * h + x);
                    // The buffer holds m_shape.blocks blocks per unit. Inside a unit, component c
                    // starts at offset[c], row by row across h. With h=2, v=2 and offset 0, the
                    // block at y=1, x=0 sits at index 2.
                    std::int16_t* out = blocks[std::size_t(u) * std::size_t(m_shape.blocks) +
                                               std::size_t(m_shape.offset[c] + y * h + x)];
                    // libjpeg's arrays hold whole units, the dummy blocks at the right and bottom included.
                    const JCOEF* in = rows[y][column];
                    // kZigzag[k] gives the natural-order index of zigzag position k.
                    for (int k = 0; k < 64; ++k)
                        out[k] = std::int16_t(in[kZigzag[k]]);
                }
            }
        }
    }
    ++m_row;
}

} // namespace tessarine

#include "engine/join/coefficientblocks.h"

#include "engine/join/joinfailures.h"
#include "engine/join/tilereader.h"
#include "engine/jpeg/zigzag.h"

namespace tessarine {

namespace {

bool readCoefficients(jpeg_decompress_struct* cinfo, JpegErrorManager* err, jvirt_barray_ptr*& arrays)
{
    if (setjmp(err->jump))
        return false;
    arrays = jpeg_read_coefficients(cinfo);
    return arrays != nullptr;
}

bool accessRows(jpeg_decompress_struct* cinfo, JpegErrorManager* err, jvirt_barray_ptr array, JDIMENSION first,
                JDIMENSION count, JBLOCKARRAY& rows)
{
    if (setjmp(err->jump))
        return false;
    rows = (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo), array, first, count, FALSE);
    return true;
}

} // namespace

CoefficientBlocks::CoefficientBlocks(TileReader& tile, const UnitShape& shape) : m_tile(tile), m_shape(shape)
{
    if (!readCoefficients(&tile.cinfo(), tile.errors(), m_arrays))
        throw tile.damaged();
    if (!ScansComplete(tile.decompressor()))
        throw TileDamaged(tile.path(), QStringLiteral("Premature end of JPEG file"));
    m_unitsAcross = shape.unitsAcross(int(tile.cinfo().image_width));
}

void CoefficientBlocks::readRow(ZigzagBlock* blocks)
{
    jpeg_decompress_struct* cinfo = &m_tile.cinfo();
    for (int c = 0; c < m_shape.components; ++c) {
        const int h = m_shape.h[c];
        const int v = m_shape.v[c];
        JBLOCKARRAY rows = nullptr;
        if (!accessRows(cinfo, m_tile.errors(), m_arrays[c], m_row * JDIMENSION(v), JDIMENSION(v), rows))
            throw m_tile.damaged();
        for (int y = 0; y < v; ++y) {
            for (int u = 0; u < m_unitsAcross; ++u) {
                for (int x = 0; x < h; ++x) {
                    const JDIMENSION column = JDIMENSION(u * h + x);
                    std::int16_t* out = blocks[std::size_t(u) * std::size_t(m_shape.blocks) +
                                               std::size_t(m_shape.offset[c] + y * h + x)];
                    // libjpeg's arrays hold whole units, the dummy blocks at the right and bottom included.
                    const JCOEF* in = rows[y][column];
                    for (int k = 0; k < 64; ++k)
                        out[k] = std::int16_t(in[kZigzag[k]]);
                }
            }
        }
    }
    ++m_row;
}

} // namespace tessarine

#include "engine/join/scanblocks.h"

#include "engine/join/joinfailures.h"
#include "engine/join/tilereader.h"
#include "engine/jpeg/huffmantable.h"

#include <cstring>

namespace tessarine {

namespace {

constexpr int kRst0 = 0xD0;
constexpr int kEoi = 0xD9;

} // namespace

bool ScanBlocks::suits(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8 ||
        cinfo.comps_in_scan != cinfo.num_components)
        return false;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        if (!cinfo.dc_huff_tbl_ptrs[cinfo.cur_comp_info[i]->dc_tbl_no] ||
            !cinfo.ac_huff_tbl_ptrs[cinfo.cur_comp_info[i]->ac_tbl_no])
            return false;
    return true;
}

ScanBlocks::ScanBlocks(TileReader& tile, const UnitShape& shape)
    : m_path(tile.path()), m_shape(shape), m_bits(tile.file())
{
    const jpeg_decompress_struct& cinfo = tile.cinfo();
    std::fseek(tile.file(), tile.scanOffset(), SEEK_SET);
    m_unitsAcross = shape.unitsAcross(int(cinfo.image_width));
    m_unitsDown = shape.unitsDown(int(cinfo.image_height));
    m_restartInterval = cinfo.restart_interval;
    m_scanCount = cinfo.comps_in_scan;
    for (int i = 0; i < m_scanCount; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        m_frameIndex[i] = comp->component_index;
        if (!m_dc[i].build(HuffmanTable::of(cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no]), true) ||
            !m_ac[i].build(HuffmanTable::of(cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no]), false))
            throw TileDamaged(m_path, QStringLiteral("Bogus Huffman table definition"));
    }
}

bool ScanBlocks::passRestart()
{
    if (m_restartInterval == 0 || m_unitsInInterval < m_restartInterval)
        return true;
    if (m_bits.markerAfter() != kRst0 + m_nextRestart)
        return false;
    m_bits.passMarker();
    m_nextRestart = (m_nextRestart + 1) & 7;
    m_unitsInInterval = 0;
    std::memset(m_predictor, 0, sizeof m_predictor);
    return true;
}

void ScanBlocks::readRow(ZigzagBlock* blocks)
{
    for (int u = 0; u < m_unitsAcross; ++u) {
        if (!passRestart())
            throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: a restart marker is missing"));
        ZigzagBlock* unit = blocks + std::size_t(u) * std::size_t(m_shape.blocks);
        for (int i = 0; i < m_scanCount; ++i) {
            const int f = m_frameIndex[i];
            for (int b = 0; b < m_shape.h[f] * m_shape.v[f]; ++b)
                if (!readBlock(unit[m_shape.offset[f] + b], m_dc[i], m_ac[i], m_predictor[i]))
                    throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: bad Huffman code"));
        }
        if (m_bits.overrun())
            throw TileDamaged(m_path, m_bits.cutShort()
                                          ? QStringLiteral("Premature end of JPEG file")
                                          : QStringLiteral("Corrupt JPEG data: premature end of data segment"));
        ++m_unitsInInterval;
    }
    if (++m_rowsRead == m_unitsDown && m_bits.markerAfter() != kEoi)
        throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: the scan does not end where its units do"));
}

bool ScanBlocks::readBlock(std::int16_t* out, const HuffmanDecoder& dc, const HuffmanDecoder& ac, int& predictor)
{
    std::memset(out, 0, sizeof(ZigzagBlock));
    m_bits.fill();
    int length = 0;
    int symbol = 0;
    if (!dc.find(m_bits.window(), length, symbol))
        return false;
    m_bits.skip(length);
    if (symbol != 0) {
        m_bits.fill();
        predictor += ExtendValue(m_bits.take(symbol), symbol);
    }
    out[0] = std::int16_t(predictor);
    for (int k = 1; k < 64;) {
        m_bits.fill();
        if (!ac.find(m_bits.window(), length, symbol))
            return false;
        m_bits.skip(length);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size == 0) {
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return false;
        out[k++] = std::int16_t(ExtendValue(m_bits.take(size), size));
    }
    return true;
}

} // namespace tessarine

/*
 * Decodes a tile's single interleaved Huffman scan straight from its file, one row of coding units
 * per readRow() call. suits() says whether a tile is such a scan. The constructor seeks to the
 * scan data and builds one DC and one AC decoder per scan component. readUnit() drops data already
 * consumed in chunk-sized steps, makes sure a whole unit's worst case is buffered, and passes
 * restart markers. After the last row, readRow() checks that the end marker follows at once.
 */
#include "engine/join/scanblocks.h"

#include "engine/join/joinfailures.h"
#include "engine/join/tilereader.h"
#include "engine/jpeg/huffmantable.h"

#include <algorithm>
#include <cstring>

namespace tessarine {

bool ScanBlocks::suits(const jpeg_decompress_struct& cinfo)
{
    // Progressive, arithmetic-coded, non-8-bit and non-interleaved tiles are left to
    // CoefficientBlocks.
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
    : m_path(tile.path()), m_shape(shape), m_reader(m_data)
{
    const jpeg_decompress_struct& cinfo = tile.cinfo();
    std::fseek(tile.file(), tile.scanOffset(), SEEK_SET);
    // Reading starts at the scan's first data byte, found by the seek above.
    m_data.start(tile.file(), cinfo.restart_interval != 0, kChunk);
    m_unitsAcross = shape.unitsAcross(int(cinfo.image_width));
    m_unitsDown = shape.unitsDown(int(cinfo.image_height));
    m_restartInterval = cinfo.restart_interval;
    m_scanCount = cinfo.comps_in_scan;
    for (int i = 0; i < m_scanCount; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        // Scan order may differ from frame order; the frame index picks where each component's
        // blocks sit in a unit.
        m_frameIndex[i] = comp->component_index;
        if (!m_dc[i].build(HuffmanTable::of(cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no]), true) ||
            !m_ac[i].build(HuffmanTable::of(cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no]), false))
            throw TileDamaged(m_path, QStringLiteral("Bogus Huffman table definition"));
    }
}

void ScanBlocks::readRow(ZigzagBlock* blocks)
{
    for (int u = 0; u < m_unitsAcross; ++u)
        readUnit(blocks + std::size_t(u) * std::size_t(m_shape.blocks));
    if (++m_rowsRead < m_unitsDown)
        return;
    // Enough to see the end marker right after the last unit, or that more data comes first.
    m_data.need(m_reader.position() / 8 + 2);
    if (m_data.ambiguous())
        stopped();
    if (!m_reader.atEnd())
        throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: the scan does not end where its units do"));
}

void ScanBlocks::readUnit(ZigzagBlock* unit)
{
    // What the units before read goes once it makes a chunk.
    const std::uint64_t read = m_reader.position() / 8;
    // Once the consumed bytes make a chunk, they are dropped and the reader's position is rebased.
    // For example, at bit 40000 (byte 5000, at least 4096), 5000 bytes go.
    if (read >= kChunk) {
        m_data.drop(read, m_reader.restartsPassed());
        m_reader.rebase(read);
    }
    // The unit, and a restart marker before it, lie in the data held (or past the scan's end).
    if (!m_data.need(m_reader.position() / 8 + std::uint64_t(m_shape.blocks) * kBlockBytes + 8))
        stopped();
    // After every restart interval of units a marker must come, and each DC predictor restarts
    // from zero.
    if (m_restartInterval != 0 && m_unitsInInterval == m_restartInterval) {
        if (!m_reader.passRestart())
            throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: a restart marker is missing"));
        m_unitsInInterval = 0;
        std::fill(m_predictor, m_predictor + m_scanCount, 0);
    }
    for (int i = 0; i < m_scanCount; ++i) {
        const int f = m_frameIndex[i];
        for (int b = 0; b < m_shape.h[f] * m_shape.v[f]; ++b) {
            std::int16_t* block = unit[m_shape.offset[f] + b];
            // The block is zeroed first, so any coefficient the decode leaves unset reads as zero.
            std::memset(block, 0, sizeof(ZigzagBlock));
            if (!m_reader.decodeBlock(m_dc[i], m_ac[i], m_predictor[i], block))
                throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: bad Huffman code"));
        }
    }
    if (!m_reader.inside())
        throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: premature end of data segment"));
    ++m_unitsInInterval;
}

void ScanBlocks::stopped() const
{
    if (m_data.ambiguous())
        throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: fill bytes before a stuffed zero byte"));
    throw TileDamaged(m_path, QStringLiteral("Corrupt JPEG data: the scan's data stops before its last unit"));
}

} // namespace tessarine

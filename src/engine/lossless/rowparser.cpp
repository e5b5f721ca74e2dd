#include "engine/lossless/rowparser.h"

#include <algorithm>

namespace tessarine {

RowParser::RowParser(EntropyCodedData& scan, const ScanComponents& components, const HuffmanTables& tables,
                     const UnitBlocks& blocks, const TileColumns& columns, unsigned int restartInterval)
    : m_scan(scan), m_reader(scan), m_components(components), m_tables(tables), m_blocks(blocks), m_columns(columns),
      m_restartInterval(restartInterval)
{
}

void RowParser::dropRead()
{
    const std::uint64_t bytes = bytesRead();
    m_scan.drop(bytes, m_reader.restartsPassed());
    m_reader.rebase(bytes);
}

bool RowParser::parse(UnitRow& row)
{
    const int columns = m_columns.count();
    row.columnOps.assign(std::size_t(columns) + 1, 0);
    row.lastDc.assign(std::size_t(columns) * std::size_t(m_components.count), 0);
    for (int j = 0; j < columns; ++j) {
        row.columnOps[std::size_t(j)] = std::uint32_t(row.ops.size());
        if (!parseColumn(row, j))
            return false;
    }
    row.columnOps[std::size_t(columns)] = std::uint32_t(row.ops.size());
    return true;
}

bool RowParser::parseColumn(UnitRow& row, int column)
{
    using Op = UnitRow::Op;
    std::uint64_t runStart = m_reader.position();
    const std::uint64_t unitBytes = std::uint64_t(m_blocks.count()) * kBlockBytes + 8;
    for (int x = m_columns.first(column); x < m_columns.end(column); ++x) {
        // The unit, and a restart marker before it, lie in the data held (or past the scan's end).
        if (!m_scan.need(m_reader.position() / 8 + unitBytes))
            return false;
        const bool restart = m_restartInterval != 0 && m_unitIndex != 0 && m_unitIndex % m_restartInterval == 0;
        std::int32_t before[MAX_COMPONENTS];
        std::copy(m_predictor, m_predictor + m_components.count, before);
        if (restart && !passRestart(row, runStart))
            return false;
        bool read;
        if (x == m_columns.first(column))
            read = readUnitWithOps(row, runStart, Op::DcAfterTile, before);
        else if (restart)
            read = readUnitWithOps(row, runStart, Op::DcAfter, before);
        else
            read = readUnit();
        // Reading past the data of the interval (or of the scan) is what a damaged picture does.
        if (!read || !m_reader.inside())
            return false;
        ++m_unitIndex;
    }
    if (m_reader.position() > runStart)
        row.ops.push_back(Op{runStart, m_reader.position(), 0, 0, Op::Copy, 0});
    for (int c = 0; c < m_components.count; ++c)
        row.lastDc[std::size_t(column) * std::size_t(m_components.count) + std::size_t(c)] = m_predictor[c];
    return true;
}

// The interval before must end in the last byte before its marker; the next starts after it, its DC values
// taken from zero.
bool RowParser::passRestart(UnitRow& row, std::uint64_t& runStart)
{
    if (m_reader.position() > runStart)
        row.ops.push_back(UnitRow::Op{runStart, m_reader.position(), 0, 0, UnitRow::Op::Copy, 0});
    if (!m_reader.passRestart())
        return false;
    runStart = m_reader.position();
    std::fill(m_predictor, m_predictor + m_components.count, 0);
    return true;
}

// Reads one block of a component (in scan order), whose DC value becomes `value`.
inline bool RowParser::readBlock(int component, std::int32_t& value, std::uint64_t& afterDc)
{
    const ScanComponents::Scan& scan = m_components.scan[component];
    std::int32_t difference;
    if (!m_reader.readBlock(m_tables.dcDecoder(scan.dcSlot), m_tables.acDecoder(scan.acSlot), difference, afterDc))
        return false;
    // Added as unsigned: a damaged scan may pile up differences past the int range, which must wrap, not be
    // undefined (such values are never copied: a difference over 2047 sends the picture the general way).
    value = std::int32_t(std::uint32_t(m_predictor[component]) + std::uint32_t(difference));
    m_predictor[component] = value;
    return true;
}

inline bool RowParser::readUnit()
{
    for (int b = 0; b < m_blocks.count(); ++b) {
        std::int32_t dc;
        std::uint64_t afterDc;
        if (!readBlock(m_blocks.component(b), dc, afterDc))
            return false;
    }
    return true;
}

// Reads a unit whose first block of each component gets its DC difference coded anew in the tile: the bits
// before it are copied from runStart on, then comes the DC op; runStart ends after its DC code.
bool RowParser::readUnitWithOps(UnitRow& row, std::uint64_t& runStart, UnitRow::Op::Kind kind,
                                const std::int32_t* before)
{
    for (int b = 0; b < m_blocks.count(); ++b) {
        const int c = m_blocks.component(b);
        const std::uint64_t dcStart = m_reader.position();
        std::int32_t dc;
        std::uint64_t afterDc;
        if (!readBlock(c, dc, afterDc))
            return false;
        if (m_blocks.firstOfComponent(b)) {
            if (dcStart > runStart)
                row.ops.push_back(UnitRow::Op{runStart, dcStart, 0, 0, UnitRow::Op::Copy, 0});
            row.ops.push_back(UnitRow::Op{0, 0, dc, before[c], kind, std::uint8_t(c)});
            runStart = afterDc;
        }
    }
    return true;
}

} // namespace tessarine

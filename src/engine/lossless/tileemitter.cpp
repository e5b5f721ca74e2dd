#include "engine/lossless/tileemitter.h"

#include "engine/lossless/bytesink.h"

namespace tessarine {

TileEmitter::TileEmitter(const ScanData& scan, const ScanComponents& components, const HuffmanTables& tables,
                         const TileHeader& header, const std::vector<UnitRow>& rows)
    : m_scan(scan), m_components(components), m_tables(tables), m_header(header), m_rows(rows)
{
}

bool TileEmitter::write(std::FILE* file, const Place& place) const
{
    ByteSink sink(file);
    sink.raw(m_header.head());
    sink.raw(m_header.frame(place.width, place.height));
    sink.raw(m_header.scanHead());

    // The DC value of each component's last block written so far.
    std::int32_t previous[MAX_COMPONENTS] = {};
    const unsigned char* source = m_scan.bytes();
    const std::size_t components = std::size_t(m_components.count);
    for (int r = place.firstRow; r < place.lastRow; ++r) {
        const UnitRow& row = m_rows[std::size_t(r)];
        // Each column's first blocks are coded against the blocks the tile wrote just before them: the end of
        // the column to their left, or of the row above.
        for (std::size_t j = std::size_t(place.column); j < std::size_t(place.endColumn); ++j) {
            for (std::uint32_t i = row.columnOps[j]; i < row.columnOps[j + 1]; ++i) {
                const UnitRow::Op& op = row.ops[i];
                if (op.kind == UnitRow::Op::Copy) {
                    sink.copy(source, op.begin, op.end);
                    continue;
                }
                DcBits dc;
                if (!codeDc(op, previous, dc))
                    return false;
                sink.bits(dc.code, dc.length);
                if (dc.size != 0)
                    sink.bits(dc.value, dc.size);
            }
            for (std::size_t c = 0; c < components; ++c)
                previous[c] = row.lastDc[j * components + c];
        }
    }
    sink.padToByte();
    sink.flush();
    const char end[2] = {char(0xFF), char(JPEG_EOI)};
    std::fwrite(end, 1, 2, file);
    return true;
}

bool TileEmitter::codeDc(const UnitRow::Op& op, const std::int32_t* previous, DcBits& dc) const
{
    const std::int64_t difference =
        std::int64_t(op.value) - (op.kind == UnitRow::Op::DcAfterTile ? previous[op.component] : op.previous);
    std::uint32_t magnitude = std::uint32_t(difference < 0 ? -difference : difference);
    if (difference < -2047 || difference > 2047)
        return false; // more than an 8-bit picture's DC can differ by
    dc.size = magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
    const DcEncoder& e = m_tables.dcEncoder(m_components.scan[op.component].dcSlot);
    if (e.length(dc.size) == 0)
        return false;
    dc.code = e.code(dc.size);
    dc.length = e.length(dc.size);
    dc.value = std::uint32_t(difference < 0 ? difference - 1 : difference);
    return true;
}

} // namespace tessarine

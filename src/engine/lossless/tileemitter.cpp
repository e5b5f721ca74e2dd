/*
 * Assembles a tile's JPEG bytes. begin() lays down the header with the tile's size. add() replays
 * one row's ops for the tile's column, copying ranges of source bits and coding the DC differences
 * they name anew. end() pads and closes the data. Tile::previous carries each component's last DC
 * value from one row to the next.
 */
#include "engine/lossless/tileemitter.h"

#include "engine/jpeg/huffmantable.h"

namespace tessarine {

TileEmitter::TileEmitter(const EntropyCodedData& scan, const ScanComponents& components, const HuffmanTables& tables,
                         const TileHeader& header)
    : m_scan(scan), m_components(components), m_tables(tables), m_header(header)
{
}

void TileEmitter::begin(Tile& tile, const Place& place) const
{
    tile = Tile();
    std::vector<unsigned char>& out = tile.out.bytes;
    for (const QByteArray& part : {m_header.head(), m_header.frame(place.width, place.height), m_header.scanHead()})
        out.insert(out.end(), part.constData(), part.constData() + part.size());
}

bool TileEmitter::add(Tile& tile, const UnitRow& row, int column, unsigned char* scratch) const
{
    StuffedBitWriter sink(tile.out, scratch);
    const unsigned char* source = m_scan.bytes();
    const std::size_t j = std::size_t(column);
    // Ops columnOps[j] up to columnOps[j+1] are the ones that belong to column j.
    for (std::uint32_t i = row.columnOps[j]; i < row.columnOps[j + 1]; ++i) {
        const UnitRow::Op& op = row.ops[i];
        if (op.kind == UnitRow::Op::Copy) {
            sink.copy(source, op.begin, op.end);
            continue;
        }
        DcBits dc;
        if (!codeDc(op, tile.previous, dc))
            return false;
        sink.bits(dc.code, dc.length);
        if (dc.size != 0)
            sink.bits(dc.value, dc.size);
    }
    sink.finish();
    const std::size_t components = std::size_t(m_components.count);
    // The row's last DC values in column j become the base for the tile's next row; lastDc holds
    // one value per component for each column.
    for (std::size_t c = 0; c < components; ++c)
        tile.previous[c] = row.lastDc[j * components + c];
    return true;
}

void TileEmitter::end(Tile& tile, unsigned char* scratch) const
{
    StuffedBitWriter sink(tile.out, scratch);
    sink.padToByte();
    sink.finish();
    // Appended after the writer has finished, so the end marker goes straight into the bytes and
    // is not stuffed.
    tile.out.bytes.push_back(0xFF);
    tile.out.bytes.push_back(JPEG_EOI);
}

bool TileEmitter::codeDc(const UnitRow::Op& op, const std::int32_t* previous, DcBits& dc) const
{
    // A DcAfterTile op differs from the tile's own last block; any other DC op differs from the
    // op's own previous value.
    const std::int64_t difference =
        std::int64_t(op.value) - (op.kind == UnitRow::Op::DcAfterTile ? previous[op.component] : op.previous);
    std::uint32_t magnitude = std::uint32_t(difference < 0 ? -difference : difference);
    if (difference < -2047 || difference > 2047)
        return false; // more than an 8-bit picture's DC can differ by
    dc.size = MagnitudeCategory(magnitude);
    const DcEncoder& e = m_tables.dcEncoder(m_components.scan[op.component].dcSlot);
    // A length of 0 means the tile's table has no code for this category, so the difference cannot
    // be carried.
    if (e.length(dc.size) == 0)
        return false;
    dc.code = e.code(dc.size);
    dc.length = e.length(dc.size);
    // A negative difference is sent as difference - 1 in `size` bits: -5 gives category 3 and
    // value -6, whose low 3 bits are 010.
    dc.value = std::uint32_t(difference < 0 ? difference - 1 : difference);
    return true;
}

} // namespace tessarine

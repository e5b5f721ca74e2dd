#include "engine/lossless/scancopier.h"

#include "engine/lossless/huffmantables.h"
#include "engine/lossless/rowparser.h"
#include "engine/lossless/scancomponents.h"
#include "engine/lossless/scandata.h"
#include "engine/lossless/tilecolumns.h"
#include "engine/lossless/tileemitter.h"
#include "engine/lossless/tileheader.h"
#include "engine/lossless/unitblocks.h"
#include "engine/lossless/unitgrid.h"
#include "engine/lossless/unitrow.h"

#include <algorithm>
#include <atomic>

namespace tessarine {

// The pieces of a copier, each made from the source's header at once and finished by prepare().
struct ScanCopier::Impl {
    Impl(const jpeg_decompress_struct& cinfo, const unsigned char* file, std::size_t fileLength, std::size_t scanOffset)
        : data(file), length(fileLength), scanStart(scanOffset), grid(UnitGrid::of(cinfo)),
          components(ScanComponents::of(cinfo)), restartInterval(cinfo.restart_interval), tables(cinfo),
          header(cinfo, components), parser(scan, components, tables, blocks, columns, restartInterval),
          emitter(scan, components, tables, header, rows)
    {
    }

    // Where a tile lies, checked against the grid and the rows parsed so far; false when it is no tile of the
    // columns prepared, or its rows are not all parsed.
    bool place(const Tile& tile, TileEmitter::Place& where) const;

    // The source's bytes and where its scan starts.
    const unsigned char* data;
    std::size_t length;
    std::size_t scanStart;

    UnitGrid grid;
    ScanComponents components;
    unsigned int restartInterval;
    HuffmanTables tables;
    TileHeader header;
    UnitBlocks blocks;
    TileColumns columns;
    ScanData scan;
    std::vector<UnitRow> rows;
    std::atomic<int> rowsParsed{0}; // read by writeTile() on other threads
    RowParser parser;
    TileEmitter emitter;
};

bool ScanCopier::suits(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8)
        return false;
    if (cinfo.comps_in_scan != cinfo.num_components || cinfo.num_components < 1 ||
        cinfo.num_components > MAX_COMPONENTS)
        return false;
    if (cinfo.Ss != 0 || cinfo.Se != DCTSIZE2 - 1 || cinfo.Ah != 0 || cinfo.Al != 0)
        return false;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        if (!comp || comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
            comp->ac_tbl_no >= NUM_HUFF_TBLS || comp->quant_tbl_no < 0 || comp->quant_tbl_no >= NUM_QUANT_TBLS)
            return false;
        if (!cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no] || !cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no] ||
            !cinfo.quant_tbl_ptrs[comp->quant_tbl_no])
            return false;
        for (int j = 0; j < i; ++j)
            if (cinfo.cur_comp_info[j] == comp)
                return false; // a component named twice: every component must be in the scan once
    }
    return cinfo.image_width > 0 && cinfo.image_height > 0;
}

std::size_t ScanCopier::memoryNeeded(const jpeg_decompress_struct& cinfo, std::size_t fileBytes, int columns)
{
    const UnitGrid g = UnitGrid::of(cinfo);
    // Ops at each column's start and after each restart marker: a copy and a DC op per component, one copy more.
    const std::uint64_t restarts = cinfo.restart_interval ? g.across * g.rows / cinfo.restart_interval : 0;
    const std::uint64_t places = g.rows * std::uint64_t(std::max(columns, 1)) + restarts;
    const std::uint64_t perPlace = (2 * std::uint64_t(cinfo.num_components) + 1) * sizeof(UnitRow::Op) +
                                   std::uint64_t(cinfo.num_components) * sizeof(std::int32_t);
    return std::size_t(2 * std::uint64_t(fileBytes) + ScanData::kPad + places * perPlace + g.rows * sizeof(UnitRow));
}

bool ScanCopier::couldHold(const jpeg_decompress_struct& cinfo, std::size_t fileBytes)
{
    return std::uint64_t(fileBytes) * 4 >= UnitGrid::of(cinfo).blocks;
}

ScanCopier::ScanCopier(const jpeg_decompress_struct& cinfo, const unsigned char* data, std::size_t length,
                       std::size_t scanStart)
    : m(std::make_unique<Impl>(cinfo, data, length, scanStart))
{
}

ScanCopier::~ScanCopier() = default;

int ScanCopier::unitRows() const { return int(m->grid.rows); }
int ScanCopier::unitWidth() const { return m->grid.width; }
int ScanCopier::unitHeight() const { return m->grid.height; }

bool ScanCopier::prepare(const std::vector<int>& columnStarts, const QByteArray& exif, const QByteArray& icc)
{
    Impl& s = *m;
    if (!s.blocks.lay(s.components) || !s.tables.build(s.components) ||
        !s.columns.set(columnStarts, s.grid.width, s.grid.pictureWidth, int(s.grid.across)) ||
        !s.scan.read(s.data, s.length, s.scanStart, s.restartInterval != 0))
        return false;
    s.header.make(exif, icc, s.tables);
    s.rows.assign(std::size_t(unitRows()), UnitRow());
    return true;
}

bool ScanCopier::parseRow()
{
    Impl& s = *m;
    if (s.rowsParsed >= unitRows())
        return false;
    if (!s.parser.parse(s.rows[std::size_t(s.rowsParsed.load())]))
        return false;
    ++s.rowsParsed;
    return true;
}

bool ScanCopier::finish() const
{
    return m->rowsParsed == unitRows() && m->parser.atEnd();
}

bool ScanCopier::badCode() const
{
    return m->parser.badCode();
}

bool ScanCopier::Impl::place(const Tile& tile, TileEmitter::Place& where) const
{
    const UnitGrid& g = grid;
    if (tile.x % g.width != 0 || tile.y % g.height != 0 || tile.width <= 0 || tile.height <= 0)
        return false;
    const int column = columns.startingAt(tile.x / g.width);
    if (column < 0)
        return false;
    // The tile runs over whole columns up to its right edge.
    int endColumn = column + 1;
    while (endColumn < columns.count() && std::min(g.pictureWidth, columns.end(endColumn - 1) * g.width) <
                                              tile.x + tile.width)
        ++endColumn;
    if (tile.x + tile.width != std::min(g.pictureWidth, columns.end(endColumn - 1) * g.width))
        return false;
    const int bottom = tile.y + tile.height;
    const int lastRow = bottom >= g.pictureHeight ? int(g.rows) : bottom / g.height;
    if ((bottom < g.pictureHeight && bottom % g.height != 0) || bottom > g.pictureHeight || lastRow > rowsParsed)
        return false;
    where = TileEmitter::Place{column, endColumn, tile.y / g.height, lastRow, tile.width, tile.height};
    return true;
}

bool ScanCopier::writeTile(std::FILE* file, const Tile& tile) const
{
    TileEmitter::Place where;
    return m->place(tile, where) && m->emitter.write(file, where);
}

} // namespace tessarine

#include "engine/lossless/scancopier.h"

#include "engine/jpeg/entropycodeddata.h"
#include "engine/jpeg/huffmantables.h"
#include "engine/jpeg/scancomponents.h"
#include "engine/jpeg/tileheader.h"
#include "engine/lossless/rowparser.h"
#include "engine/lossless/tilecolumns.h"
#include "engine/lossless/tileemitter.h"
#include "engine/lossless/unitblocks.h"
#include "engine/lossless/unitgrid.h"
#include "engine/lossless/unitrow.h"

#include <algorithm>

namespace tessarine {

// The pieces of a copier, each made from the source's header at once and finished by prepare().
struct ScanCopier::Impl {
    Impl(const jpeg_decompress_struct& cinfo, std::FILE* source, std::size_t chunkBytes)
        : file(source), chunk(chunkBytes), grid(UnitGrid::of(cinfo)), components(ScanComponents::of(cinfo)),
          restartInterval(cinfo.restart_interval), tables(cinfo), header(cinfo, components),
          parser(scan, components, tables, blocks, columns, restartInterval), emitter(scan, components, tables, header)
    {
    }

    // Where a tile lies, checked against the grid; false when it is no tile of the columns prepared.
    bool place(const Tile& tile, TileEmitter::Place& where) const;

    // The source's file, standing at the scan's first coded byte, and how much of it is read at a time.
    std::FILE* file;
    std::size_t chunk;

    UnitGrid grid;
    ScanComponents components;
    unsigned int restartInterval;
    HuffmanTables tables;
    TileHeader header;
    UnitBlocks blocks;
    TileColumns columns;
    EntropyCodedData scan;
    UnitRow row; // the row parsed last
    int rowsParsed = 0;
    RowParser parser;
    TileEmitter emitter;
    std::vector<unsigned char> scratch = std::vector<unsigned char>(StuffedBitWriter::kScratch);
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

bool ScanCopier::couldHold(const jpeg_decompress_struct& cinfo, std::uint64_t fileBytes)
{
    return fileBytes * 4 >= UnitGrid::of(cinfo).blocks;
}

ScanCopier::ScanCopier(const jpeg_decompress_struct& cinfo, std::FILE* file, std::size_t chunkBytes)
    : m(std::make_unique<Impl>(cinfo, file, chunkBytes))
{
}

ScanCopier::~ScanCopier() = default;

int ScanCopier::unitRows() const { return int(m->grid.rows); }
int ScanCopier::unitWidth() const { return m->grid.width; }
int ScanCopier::unitHeight() const { return m->grid.height; }

bool ScanCopier::prepare(const std::vector<int>& columnStarts, const QByteArray& exif, const QByteArray& icc)
{
    Impl& s = *m;
    if (!s.components.valid() || !s.header.valid() || !s.blocks.lay(s.components) || !s.tables.build(s.components) ||
        !s.columns.set(columnStarts, s.grid.width, s.grid.pictureWidth, int(s.grid.across)))
        return false;
    s.scan.start(s.file, s.restartInterval != 0, s.chunk);
    s.header.make(exif, icc, s.tables);
    return true;
}

bool ScanCopier::parseRow()
{
    Impl& s = *m;
    if (s.rowsParsed >= unitRows())
        return false;
    // What the rows before read goes once it makes a chunk: their ops are copied by now.
    if (s.parser.bytesRead() >= s.chunk)
        s.parser.dropRead();
    s.row.ops.clear();
    if (!s.parser.parse(s.row))
        return false;
    ++s.rowsParsed;
    return true;
}

bool ScanCopier::finish()
{
    Impl& s = *m;
    if (s.rowsParsed != unitRows())
        return false;
    // Enough to see the end marker right after the last row's data, or that more data comes first.
    s.scan.need(s.parser.bytesRead() + 2);
    return s.parser.atEnd();
}

QString ScanCopier::damage()
{
    Impl& s = *m;
    s.scan.restSound();
    if (s.scan.ambiguous())
        return QStringLiteral("Corrupt JPEG data: fill bytes before a stuffed zero byte");
    if (s.parser.badCode() && s.scan.ended())
        return QStringLiteral("Corrupt JPEG data: bad Huffman code");
    return {};
}

bool ScanCopier::Impl::place(const Tile& tile, TileEmitter::Place& where) const
{
    const UnitGrid& g = grid;
    if (tile.x % g.width != 0 || tile.y % g.height != 0 || tile.width <= 0 || tile.height <= 0)
        return false;
    const int column = columns.startingAt(tile.x / g.width);
    if (column < 0)
        return false;
    // The tile is its column, whole (tiles that overlap span several columns: the copier declines them).
    if (tile.x + tile.width != std::min(g.pictureWidth, columns.end(column) * g.width))
        return false;
    const int bottom = tile.y + tile.height;
    const int lastRow = bottom >= g.pictureHeight ? int(g.rows) : bottom / g.height;
    if ((bottom < g.pictureHeight && bottom % g.height != 0) || bottom > g.pictureHeight)
        return false;
    where = TileEmitter::Place{column, tile.y / g.height, lastRow, tile.width, tile.height};
    return true;
}

bool ScanCopier::place(const Tile& tile, TileEmitter::Place& where) const
{
    return m->place(tile, where);
}

void ScanCopier::begin(TileEmitter::Tile& out, const TileEmitter::Place& where) const
{
    m->emitter.begin(out, where);
}

bool ScanCopier::add(TileEmitter::Tile& out, int column) const
{
    return m->emitter.add(out, m->row, column, m->scratch.data());
}

void ScanCopier::end(TileEmitter::Tile& out) const
{
    m->emitter.end(out, m->scratch.data());
}

} // namespace tessarine

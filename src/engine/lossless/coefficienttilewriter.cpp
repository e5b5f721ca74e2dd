#include "engine/lossless/coefficienttilewriter.h"

#include "engine/lossless/coefficientreader.h"
#include "engine/jpeg/huffmantable.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/lossless/losslesssource.h"
#include "engine/jpeg/zigzag.h"
#include "engine/output/writestatus.h"

#include <cstdlib>
#include <cstring>

namespace tessarine {

namespace {

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// What one tile is made of: its source, its blocks and its markers.
struct TileParts {
    const jpeg_decompress_struct* src;
    const SourceRows* rows;
    const LosslessSource* source;
    StoredTile tile;
    const QByteArray* exif;
    const QByteArray* icc;
};

// Where a tile's blocks lie in the source's block rows, by component.
struct TileBlocks {
    JDIMENSION x0[MAX_COMPONENTS] = {};
    JDIMENSION y0[MAX_COMPONENTS] = {};
    JDIMENSION width[MAX_COMPONENTS] = {};
    JDIMENSION height[MAX_COMPONENTS] = {};
};

TileBlocks blocksOf(const TileParts& parts)
{
    TileBlocks b;
    const StoredTile& tile = parts.tile;
    const std::size_t unitWidth = std::size_t(parts.source->unitWidth());
    const std::size_t unitHeight = std::size_t(parts.source->unitHeight());
    for (int c = 0; c < parts.src->num_components && c < MAX_COMPONENTS; ++c) {
        const LosslessSource::ComponentBlocks& g = parts.source->blocks(c);
        b.x0[c] = JDIMENSION(std::size_t(tile.x) / unitWidth * std::size_t(g.h));
        b.y0[c] = JDIMENSION(std::size_t(tile.y) / unitHeight * std::size_t(g.v));
        b.width[c] = JDIMENSION((std::size_t(tile.width) * std::size_t(g.h) + unitWidth - 1) / unitWidth);
        b.height[c] = JDIMENSION((std::size_t(tile.height) * std::size_t(g.v) + unitHeight - 1) / unitHeight);
    }
    return b;
}

// Whether a lent AC table (present[s]: it has a code for symbol s) and the standard DC table code the block: every
// AC symbol the block needs is there, and its values are within what an 8-bit picture's tables code.
bool blockCoded(const JBLOCK& block, const bool* present)
{
    if (std::abs(block[0]) > 1023)
        return false;
    int run = 0;
    for (int k = 1; k < DCTSIZE2; ++k) {
        const int value = block[kZigzag[k]];
        if (value == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16)
            if (!present[0xF0])
                return false;
        const int bits = MagnitudeCategory(unsigned(std::abs(value)));
        if (bits > 10 || !present[run << 4 | bits])
            return false;
        run = 0;
    }
    return run == 0 || present[0];
}

// Whether the source's AC tables, lent as they are, code every block of the tile. libjpeg's encoder writes a
// symbol its table lacks as no bits at all, so this is made sure of first: a source may code a run past a block's
// end (libjpeg keeps that value as the block's last coefficient, which then codes as another symbol), and a
// damaged one values no table of an 8-bit picture holds. The table must hold no symbol twice and code the end of
// a block (the blocks that pad the tile's edges).
bool lentTablesCode(const jpeg_decompress_struct& src, const SourceRows& rows, const TileBlocks& b)
{
    for (int c = 0; c < src.num_components && c < MAX_COMPONENTS; ++c) {
        const int slot = src.comp_info[c].ac_tbl_no;
        const JHUFF_TBL* table = slot >= 0 && slot < NUM_HUFF_TBLS ? src.ac_huff_tbl_ptrs[slot] : nullptr;
        if (!table)
            return false;
        bool present[256] = {};
        int count = 0;
        for (int l = 1; l <= 16; ++l)
            count += table->bits[l];
        for (int i = 0; i < count && i < 256; ++i) {
            if (present[table->huffval[i]])
                return false;
            present[table->huffval[i]] = true;
        }
        if (count > 256 || !present[0])
            return false;
        for (JDIMENSION row = 0; row < b.height[c]; ++row) {
            const JBLOCK* blocks = rows.rows[c][b.y0[c] + row] + b.x0[c];
            for (JDIMENSION x = 0; x < b.width[c]; ++x)
                if (!blockCoded(blocks[x], present))
                    return false;
        }
    }
    return true;
}

// Sets the tile's parameters and tables: the source's, with a baseline Huffman source's AC tables lent when
// lendTables (false when the source lacks one). Throws CutFailure when libjpeg fails.
bool setTables(jpeg_compress_struct* dst, const jpeg_decompress_struct* src, bool lendTables)
{
    if (src->progressive_mode) {
        SetSimpleProgression(dst);
        return false;
    }
    if (!lendTables || src->arith_code)
        return false;
    for (int c = 0; c < src->num_components; ++c) {
        const int slot = src->comp_info[c].ac_tbl_no;
        const JHUFF_TBL* table = slot >= 0 && slot < NUM_HUFF_TBLS ? src->ac_huff_tbl_ptrs[slot] : nullptr;
        if (!table)
            return false;
        if (!dst->ac_huff_tbl_ptrs[slot])
            dst->ac_huff_tbl_ptrs[slot] = AllocHuffmanTable(dst);
        std::memcpy(dst->ac_huff_tbl_ptrs[slot]->bits, table->bits, sizeof table->bits);
        std::memcpy(dst->ac_huff_tbl_ptrs[slot]->huffval, table->huffval, sizeof table->huffval);
        dst->ac_huff_tbl_ptrs[slot]->sent_table = FALSE;
        dst->comp_info[c].ac_tbl_no = slot;
    }
    return true;
}

// Throws CutFailure when libjpeg fails (its error manager says why).
void writeTile(jpeg_compress_struct* dst, std::FILE* file, const TileParts* parts, const TileBlocks* b,
               bool lendTables)
{
    const jpeg_decompress_struct* src = parts->src;
    WriteToStdioFile(dst, file);
    CopyCriticalParameters(src, dst);
    dst->image_width = JDIMENSION(parts->tile.width);
    dst->image_height = JDIMENSION(parts->tile.height);
    const bool lent = setTables(dst, src, lendTables);
    dst->optimize_coding = !lent || src->arith_code ? TRUE : FALSE;
    jvirt_barray_ptr coefficients[MAX_COMPONENTS];
    for (int c = 0; c < src->num_components; ++c) {
        const int hSamp = src->comp_info[c].h_samp_factor;
        const int vSamp = src->comp_info[c].v_samp_factor;
        coefficients[c] = RequestBlockArray(reinterpret_cast<j_common_ptr>(dst), true,
                                            JDIMENSION(roundUp(b->width[c], hSamp)),
                                            JDIMENSION(roundUp(b->height[c], vSamp)), JDIMENSION(vSamp));
    }
    WriteCoefficients(dst, coefficients);
    if (!parts->exif->isEmpty())
        WriteMarker(dst, JPEG_APP0 + 1, *parts->exif);
    if (!parts->icc->isEmpty())
        WriteIccProfile(dst, *parts->icc);
    for (int c = 0; c < src->num_components; ++c) {
        for (JDIMENSION row = 0; row < b->height[c]; ++row) {
            JBLOCKROW to = AccessBlockRows(reinterpret_cast<j_common_ptr>(dst), coefficients[c], row, 1, true)[0];
            std::memcpy(to, parts->rows->rows[c][b->y0[c] + row] + b->x0[c], b->width[c] * sizeof(JBLOCK));
        }
    }
    FinishCompress(dst);
}

} // namespace

CoefficientTileWriter::CoefficientTileWriter(const LosslessSource& source, const QByteArray& exif,
                                             StagingFolders& folders)
    : m_source(source), m_exif(exif), m_staging(folders)
{
}

bool CoefficientTileWriter::writeOnce(const SourceRows& rows, const StoredTile& tile, std::FILE* file,
                                      bool lendTables)
{
    const TileParts parts{&m_source.cinfo(), &rows, &m_source, tile, &m_exif, &m_source.icc()};
    const TileBlocks blocks = blocksOf(parts);
    const bool lend = lendTables && !m_source.cinfo().progressive_mode && !m_source.cinfo().arith_code &&
                      lentTablesCode(m_source.cinfo(), rows, blocks);
    // A fresh libjpeg object for every try: libjpeg-turbo keeps an object's Huffman tables through
    // jpeg_set_defaults(), so the tables a tile before made for itself would code this one's DC differences.
    m_compressor.emplace();
    try {
        writeTile(m_compressor->get(), file, &parts, &blocks, lend);
    } catch (const CutFailure&) {
        return false; // worded by failure(), from the error manager
    }
    return true;
}

void CoefficientTileWriter::write(const SourceRows& rows, const StoredTile& tile, const QString& name)
{
    std::FILE* file = m_staging.open(name);
    bool written = writeOnce(rows, tile, file, true);
    if (!written && m_compressor->errors()->code == JERR_HUFF_MISSING_CODE) {
        // A source table that lacks a symbol after all: the tile is written again with tables of its own.
        m_staging.restart();
        written = writeOnce(rows, tile, file, false);
    }
    if (!written)
        throw failure(name);
    m_staging.close();
}

CutFailure CoefficientTileWriter::failure(const QString& name) const
{
    const JpegErrorManager& err = m_compressor->errors();
    if (err.outOfMemory)
        return LosslessSource::tooBig();
    if (err.savedErrno != 0 && err.code == JERR_FILE_WRITE)
        return fileWriteFailure(-1, name, err.savedErrno);
    const QString message = QString::fromLocal8Bit(err.message);
    return CutFailure(FailureNumber::InvalidCall, QStringLiteral("Cannot write a tile: ") + message,
                      CutFailure::Cause::Tile, message);
}

} // namespace tessarine

#include "engine/lossless/coefficienttilewriter.h"

#include "engine/lossless/coefficientreader.h"
#include "engine/lossless/losslesssource.h"
#include "engine/output/writestatus.h"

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

// Sets the tile's parameters and tables: the source's, with a baseline Huffman source's AC tables lent when
// lendTables (false when the source lacks one).
bool setTables(jpeg_compress_struct* dst, const jpeg_decompress_struct* src, bool lendTables)
{
    if (src->progressive_mode) {
        jpeg_simple_progression(dst);
        return false;
    }
    if (!lendTables || src->arith_code)
        return false;
    for (int c = 0; c < src->num_components; ++c) {
        const int slot = src->comp_info[c].ac_tbl_no;
        const JHUFF_TBL* table = src->ac_huff_tbl_ptrs[slot];
        if (!table)
            return false;
        if (!dst->ac_huff_tbl_ptrs[slot])
            dst->ac_huff_tbl_ptrs[slot] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(dst));
        std::memcpy(dst->ac_huff_tbl_ptrs[slot]->bits, table->bits, sizeof table->bits);
        std::memcpy(dst->ac_huff_tbl_ptrs[slot]->huffval, table->huffval, sizeof table->huffval);
        dst->ac_huff_tbl_ptrs[slot]->sent_table = FALSE;
        dst->comp_info[c].ac_tbl_no = slot;
    }
    return true;
}

bool writeTile(jpeg_compress_struct* dst, JpegErrorManager* err, std::FILE* file, const TileParts* parts,
               bool lendTables)
{
    if (setjmp(err->jump))
        return false;
    const jpeg_decompress_struct* src = parts->src;
    const StoredTile& tile = parts->tile;
    const int unitWidth = parts->source->unitWidth();
    const int unitHeight = parts->source->unitHeight();
    jpeg_stdio_dest(dst, file);
    jpeg_copy_critical_parameters(const_cast<j_decompress_ptr>(src), dst);
    dst->image_width = JDIMENSION(tile.width);
    dst->image_height = JDIMENSION(tile.height);
    const bool lent = setTables(dst, src, lendTables);
    dst->optimize_coding = !lent || src->arith_code ? TRUE : FALSE;
    jvirt_barray_ptr coefficients[MAX_COMPONENTS];
    JDIMENSION widthInBlocks[MAX_COMPONENTS];
    JDIMENSION heightInBlocks[MAX_COMPONENTS];
    for (int c = 0; c < src->num_components; ++c) {
        const LosslessSource::ComponentBlocks& g = parts->source->blocks(c);
        widthInBlocks[c] =
            JDIMENSION((std::size_t(tile.width) * std::size_t(g.h) + unitWidth - 1) / std::size_t(unitWidth));
        heightInBlocks[c] =
            JDIMENSION((std::size_t(tile.height) * std::size_t(g.v) + unitHeight - 1) / std::size_t(unitHeight));
        const int hSamp = src->comp_info[c].h_samp_factor;
        const int vSamp = src->comp_info[c].v_samp_factor;
        coefficients[c] = (*dst->mem->request_virt_barray)(
            reinterpret_cast<j_common_ptr>(dst), JPOOL_IMAGE, TRUE, JDIMENSION(roundUp(widthInBlocks[c], hSamp)),
            JDIMENSION(roundUp(heightInBlocks[c], vSamp)), JDIMENSION(vSamp));
    }
    jpeg_write_coefficients(dst, coefficients);
    if (!parts->exif->isEmpty())
        jpeg_write_marker(dst, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(parts->exif->constData()),
                          unsigned(parts->exif->size()));
    if (!parts->icc->isEmpty())
        jpeg_write_icc_profile(dst, reinterpret_cast<const JOCTET*>(parts->icc->constData()),
                               unsigned(parts->icc->size()));
    for (int c = 0; c < src->num_components; ++c) {
        const LosslessSource::ComponentBlocks& g = parts->source->blocks(c);
        const JDIMENSION x0 = JDIMENSION(tile.x / unitWidth * g.h);
        const JDIMENSION y0 = JDIMENSION(tile.y / unitHeight * g.v);
        for (JDIMENSION row = 0; row < heightInBlocks[c]; ++row) {
            JBLOCKARRAY to = (*dst->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(dst), coefficients[c],
                                                             row, 1, TRUE);
            std::memcpy(to[0], parts->rows->rows[c][y0 + row] + x0, widthInBlocks[c] * sizeof(JBLOCK));
        }
    }
    jpeg_finish_compress(dst);
    return true;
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
    return writeTile(m_compressor.get(), m_compressor.errors(), file, &parts, lendTables);
}

void CoefficientTileWriter::write(const SourceRows& rows, const StoredTile& tile, const QString& name)
{
    std::FILE* file = m_staging.open(name);
    bool written = writeOnce(rows, tile, file, true);
    if (!written && m_compressor.errors()->code == JERR_HUFF_MISSING_CODE) {
        // A source table that lacks a symbol after all: the tile is written again with tables of its own.
        jpeg_abort_compress(m_compressor.get());
        m_staging.restart();
        written = writeOnce(rows, tile, file, false);
    }
    if (!written) {
        jpeg_abort_compress(m_compressor.get());
        throw failure(name);
    }
    m_staging.close();
}

CutFailure CoefficientTileWriter::failure(const QString& name) const
{
    const JpegErrorManager& err = m_compressor.errors();
    if (err.outOfMemory)
        return LosslessSource::tooBig();
    if (err.savedErrno != 0 && err.code == JERR_FILE_WRITE)
        return fileWriteFailure(-1, name, err.savedErrno);
    const QString message = QString::fromLocal8Bit(err.message);
    return CutFailure(FailureNumber::InvalidCall, QStringLiteral("Cannot write a tile: ") + message,
                      CutFailure::Cause::Tile, message);
}

} // namespace tessarine

#include "engine/reencode/tileencoder.h"

#include "engine/jpeg/compressor.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/output/writestatus.h"

#include <QFile>

#include <memory>

namespace tessarine {

namespace {

// Bytes of a tile held in memory before they are appended to its file: an append (which opens and closes the
// file) costs next to nothing beside encoding this much, and memory stays bounded however many tiles are encoded
// at once (only the part of the buffer that a small tile fills is ever touched).
constexpr std::size_t kOutputBuffer = 64 * 1024;

// libjpeg's destination: a buffer that is appended to the tile file whenever it fills, and at the end.
struct TileDestination {
    jpeg_destination_mgr pub;
    TileFile* file;
    unsigned char* buffer;
    int status;
};

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TileDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputBuffer;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TileDestination*>(cinfo->dest);
    d->status = d->file->append(d->buffer, kOutputBuffer);
    if (d->status != WriteStatus::Ok)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputBuffer;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TileDestination*>(cinfo->dest);
    const std::size_t used = kOutputBuffer - d->pub.free_in_buffer;
    if (used > 0) {
        d->status = d->file->append(d->buffer, used);
        if (d->status != WriteStatus::Ok)
            ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Makes the libjpeg calls of steps(): false when libjpeg failed (its error manager says why, see statusOf) or
// steps() answered false.
template <class Steps>
bool succeeded(Steps steps)
{
    try {
        return steps();
    } catch (const CutFailure&) {
        return false;
    }
}

int statusOf(const JpegErrorManager& err, const TileDestination& dest)
{
    if (dest.status != WriteStatus::Ok)
        return dest.status;
    if (err.outOfMemory)
        return WriteStatus::OutOfMemory;
    return WriteStatus::GenericError;
}

} // namespace

// The libjpeg object and its destination.
struct TileEncoder::State {
    Compressor compressor;
    TileDestination dest;
    std::unique_ptr<unsigned char[]> buffer; // not cleared: libjpeg writes every byte that is written out
};

void CheckTileQuality(int quality)
{
    if (quality < 0 || quality > 255)
        throw CutFailure(FailureNumber::Overflow, QStringLiteral("Overflow"), CutFailure::Cause::Request,
                         QStringLiteral("Overflow"));
}

TileEncoder::TileEncoder(const QString& finalPath, int cell, StagingFolders& staging)
    : m_file(finalPath, staging), m_cell(cell)
{
}

TileEncoder::~TileEncoder() = default;

void TileEncoder::fail(int status)
{
    m_state.reset();
    const int err = m_file.systemError();
    m_file.discard();
    throw CutFailure::tileWrite(m_cell, status, err);
}

void TileEncoder::failInLibjpeg()
{
    fail(statusOf(*m_state->compressor.errors(), m_state->dest));
}

// Throws CutFailure when libjpeg fails.
static void startCompress(jpeg_compress_struct* cinfo, const TileFormat* f)
{
    cinfo->image_width = JDIMENSION(f->width);
    cinfo->image_height = JDIMENSION(f->height);
    cinfo->input_components = f->components;
    cinfo->in_color_space = J_COLOR_SPACE(f->colorSpace);
    SetDefaults(cinfo);
    cinfo->raw_data_in = f->planes ? TRUE : FALSE;
    // Rows in RGB are turned into YCbCr; planes are written as they are, so planes of an RGB file make an RGB
    // tile (with the Adobe marker that says so), never RGB samples labelled YCbCr.
    if (f->planes || f->colorSpace != JCS_RGB)
        SetColorSpace(cinfo, J_COLOR_SPACE(f->colorSpace));
    for (int c = 0; c < cinfo->num_components && c < 4; ++c) {
        if (f->hSampling[c] > 0 && f->vSampling[c] > 0) {
            cinfo->comp_info[c].h_samp_factor = f->hSampling[c];
            cinfo->comp_info[c].v_samp_factor = f->vSampling[c];
        }
    }
    SetQuality(cinfo, f->quality);
    // The same transform as TurboJPEG's own encoder: accurate integer DCT, standard Huffman tables.
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->optimize_coding = FALSE;
    StartCompress(cinfo);
    if (!f->icc.isEmpty())
        WriteIccProfile(cinfo, f->icc);
}

void TileEncoder::begin(const TileFormat& format)
{
    m_state.reset();
    if (format.width <= 0 || format.height <= 0 || format.width > JPEG_MAX_DIMENSION ||
        format.height > JPEG_MAX_DIMENSION)
        fail(WriteStatus::InvalidParameter);
    if (format.quality < 0 || format.quality > 255)
        fail(WriteStatus::InvalidParameter);
    const int fileStatus = m_file.create();
    if (fileStatus != WriteStatus::Ok)
        fail(fileStatus);
    auto state = std::make_unique<State>();
    state->buffer.reset(new unsigned char[kOutputBuffer]);
    state->dest.pub.init_destination = initDestination;
    state->dest.pub.empty_output_buffer = emptyOutputBuffer;
    state->dest.pub.term_destination = termDestination;
    state->dest.file = &m_file;
    state->dest.buffer = state->buffer.get();
    state->dest.status = WriteStatus::Ok;
    state->compressor.get()->dest = &state->dest.pub;
    m_state = std::move(state);
    if (!succeeded([&] {
            startCompress(m_state->compressor.get(), &format);
            return true;
        }))
        failInLibjpeg();
}

// Throws CutFailure when libjpeg fails; false when it took fewer rows than it was given.
static bool writeScanlines(jpeg_compress_struct* cinfo, unsigned char** rows, int count)
{
    int done = 0;
    while (done < count) {
        const int n = WriteScanlines(cinfo, rows + done, count - done);
        if (n == 0)
            return false; // more rows than the tile has: a caller's fault, never looped on
        done += n;
    }
    return true;
}

// Throws CutFailure when libjpeg fails; false when it took fewer rows than a row of MCUs.
static bool writeRawData(jpeg_compress_struct* cinfo, unsigned char*** planes)
{
    const int lines = cinfo->max_v_samp_factor * DCTSIZE;
    return WriteRawData(cinfo, planes, lines) == lines;
}

void TileEncoder::writePlanes(unsigned char*** planes)
{
    if (!m_state)
        fail(WriteStatus::GenericError);
    if (!succeeded([&] { return writeRawData(m_state->compressor.get(), planes); }))
        failInLibjpeg();
}

void TileEncoder::write(unsigned char** rows, int count)
{
    if (!m_state)
        fail(WriteStatus::GenericError);
    if (!succeeded([&] { return writeScanlines(m_state->compressor.get(), rows, count); }))
        failInLibjpeg();
}

void TileEncoder::finish()
{
    if (!m_state)
        fail(WriteStatus::GenericError);
    if (!succeeded([&] {
            FinishCompress(m_state->compressor.get());
            return true;
        }))
        failInLibjpeg();
    m_state.reset();
}

void TileEncoder::handTo(TileBatch& batch)
{
    batch.add(m_cell, m_file.release(), QFile::encodeName(m_file.finalPath()));
}

} // namespace tessarine

#include "engine/jpeg/jpegdecoder.h"

#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/earlyend.h"
#include "engine/jpeg/jpegsource.h"
#include "services/fileops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessarine {

namespace {

// Bytes read from the file at a time: libjpeg's own file source reads as much. The size decides where
// libjpeg-turbo's Huffman decoder leaves its fast path (near the end of each chunk), and only the careful path
// notices a bit string that is no code: keep it as it is, so that damage found today stays found.
constexpr std::size_t kReadChunk = 4096;
// Bytes the file stream reads from the system at a time, handed on kReadChunk at a time: fewer calls into the
// kernel on the thread that decodes, the same chunks for libjpeg.
constexpr std::size_t kStreamBuffer = 64 * 1024;

const char* const kScansMissing = "The picture's data ends before its last scans: it is damaged or cut short.";

bool startDecompress(jpeg_decompress_struct* cinfo, JpegErrorManager* err, bool planes, bool plainUpsampling)
{
    if (setjmp(err->jump))
        return false;
    cinfo->raw_data_out = planes ? TRUE : FALSE;
    if (plainUpsampling) {
        cinfo->do_fancy_upsampling = FALSE;
        cinfo->do_block_smoothing = FALSE;
    }
    // Samples stay in the file's colour space and the tiles are written in the same one, except that YCbCr comes
    // out as RGB: libjpeg-turbo's SIMD colour conversion costs less than its plain copy of YCbCr samples, and the
    // tile encoder turns RGB back into YCbCr.
    switch (cinfo->jpeg_color_space) {
    case JCS_YCbCr:
        cinfo->out_color_space = JCS_RGB;
        break;
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = cinfo->jpeg_color_space;
        break;
    default:
        cinfo->out_color_space = cinfo->num_components == 4 ? JCS_CMYK : JCS_RGB;
        break;
    }
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);
    return true;
}

int readRawData(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char*** planes, EarlyEndCheck* end)
{
    if (setjmp(err->jump))
        return -1;
    if (cinfo->output_scanline >= cinfo->output_height)
        return 0;
    const int n = int(jpeg_read_raw_data(cinfo, planes, JDIMENSION(cinfo->max_v_samp_factor * DCTSIZE)));
    end->note(*cinfo);
    return n;
}

int readScanlines(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char** rows, int count,
                  EarlyEndCheck* end)
{
    if (setjmp(err->jump))
        return -1;
    int done = 0;
    // Each call decodes at most one row of blocks, so an early end is seen in the row of blocks where it happens.
    while (done < count && cinfo->output_scanline < cinfo->output_height) {
        done += int(jpeg_read_scanlines(cinfo, rows + done, JDIMENSION(count - done)));
        end->note(*cinfo);
    }
    return done;
}

} // namespace

// The libjpeg object, its file and its source, destroyed together.
struct JpegDecoder::State {
    std::unique_ptr<char[]> streamBuffer; // first: it outlives the stream that reads into it
    FileHandle file;
    JpegSource source;
    Decompressor decompressor;
    EarlyEndCheck early;
    DeferredIdct deferred;
    bool started = false;

    explicit State(FileHandle f)
        : streamBuffer(new char[kStreamBuffer]), file(std::move(f)), source(file.get(), kReadChunk)
    {
        std::setvbuf(file.get(), streamBuffer.get(), _IOFBF, kStreamBuffer); // before the stream's first read
    }
};

JpegDecoder::JpegDecoder() = default;
JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::looksLikeJpeg(const QString& path)
{
    const FileHandle file = OpenRegularStream(path);
    unsigned char start[2] = {};
    return file && std::fread(start, 1, 2, file.get()) == 2 && start[0] == 0xFF && start[1] == 0xD8;
}

void JpegDecoder::fail()
{
    const CutFailure failure = m_state->decompressor.failure(m_path);
    endAfterFailure();
    throw failure;
}

void JpegDecoder::failWith(const char* message)
{
    endAfterFailure();
    throw CutFailure::unreadable(m_path, QString::fromUtf8(message));
}

void JpegDecoder::endAfterFailure()
{
    if (m_state && m_state->deferred.attached()) {
        // Blocks handed out may be being transformed on other threads right now, with the decompressor's tables:
        // it stays until the decoder is closed, opened again or destroyed, and decodes nothing more.
        m_state->started = false;
        return;
    }
    m_state.reset();
}

void JpegDecoder::open(const QString& path)
{
    m_state.reset();
    m_header = JpegHeader();
    m_path = path;
    FileHandle file = OpenRegularStream(path);
    if (!file) {
        const int err = errno;
        throw CutFailure::unreadable(path, err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                                                    : QStringLiteral("Not a regular file."),
                                     err);
    }
    m_state = std::make_unique<State>(std::move(file));
    m_state->decompressor.beatWhileDecoding(m_pulse);
    m_state->source.attachTo(m_state->decompressor.get());
    try {
        m_header = ReadJpegHeader(m_state->decompressor, path);
    } catch (...) {
        m_state.reset();
        throw;
    }
}

void JpegDecoder::startDecoding(bool planes)
{
    if (!m_state)
        failWith("No picture is open.");
    if (!startDecompress(m_state->decompressor.get(), m_state->decompressor.errors(), planes, m_plainUpsampling))
        fail();
    // A multi-scan file has been read whole by now.
    if (!ScansComplete(m_state->decompressor))
        failWith(kScansMissing);
    m_state->started = true;
}

int JpegDecoder::planeWidth(int component) const
{
    if (!m_state || component < 0 || component >= m_state->decompressor.get()->num_components)
        return 0;
    return int(m_state->decompressor.get()->comp_info[component].width_in_blocks) * DCTSIZE;
}

int JpegDecoder::readPlanes(unsigned char*** planes)
{
    if (!m_state || !m_state->started)
        failWith("No picture is being decoded.");
    jpeg_decompress_struct* cinfo = m_state->decompressor.get();
    const int top = int(cinfo->output_scanline);
    const int n = readRawData(cinfo, m_state->decompressor.errors(), planes, &m_state->early);
    if (n < 0)
        fail();
    if (!m_state->early.planesRegular(*cinfo, top, planes))
        failWith(EarlyEndCheck::kDataEndsEarly);
    return n;
}

bool JpegDecoder::deferTransforms()
{
    if (!m_state || !m_state->started)
        return false;
    return m_state->deferred.attached() || m_state->deferred.attach(m_state->decompressor.get());
}

void JpegDecoder::takeBlocks(DeferredIdct::Blocks& blocks)
{
    if (m_state && m_state->deferred.attached())
        m_state->deferred.takeInto(blocks);
    else
        blocks.clear();
}

int JpegDecoder::outputColorSpace() const
{
    return m_state ? m_state->decompressor.get()->out_color_space : 0;
}

int JpegDecoder::components() const
{
    return m_state ? m_state->decompressor.get()->output_components : 0;
}

int JpegDecoder::readRows(unsigned char** rows, int count)
{
    if (!m_state || !m_state->started)
        failWith("No picture is being decoded.");
    jpeg_decompress_struct* cinfo = m_state->decompressor.get();
    const int top = int(cinfo->output_scanline);
    const int n = readScanlines(cinfo, m_state->decompressor.errors(), rows, count, &m_state->early);
    if (n < 0)
        fail();
    if (!m_state->early.rowsRegular(*cinfo, top, rows, n))
        failWith(EarlyEndCheck::kDataEndsEarly);
    return n;
}

void JpegDecoder::close()
{
    m_state.reset();
}

void JpegDecoder::checkWhole(const QString& path, Pulse* pulse)
{
    JpegDecoder decoder;
    decoder.setPulse(pulse);
    decoder.open(path);
    decoder.startPlanes();
    const JpegHeader& header = decoder.header();
    std::vector<std::vector<unsigned char>> rows[4];
    std::vector<unsigned char*> rowPointers[4];
    unsigned char** planes[4] = {};
    for (int c = 0; c < header.components && c < 4; ++c) {
        const int count = header.vSampling[c] * 8;
        rows[c].assign(std::size_t(count), std::vector<unsigned char>(std::size_t(decoder.planeWidth(c))));
        for (auto& row : rows[c])
            rowPointers[c].push_back(row.data());
        planes[c] = rowPointers[c].data();
    }
    for (int done = 0; done < header.height;) {
        const int n = decoder.readPlanes(planes);
        if (n <= 0)
            throw CutFailure::unreadable(path, QStringLiteral("The picture's data ends before its last rows."));
        done += n;
    }
}

} // namespace tessarine

#include "engine/jpegdecoder.h"

#include "engine/exiforientation.h"
#include "engine/jpegerrormanager.h"
#include "engine/picturelimits.h"
#include "engine/pulse.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessarine {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// libjpeg's progress monitor, called for every few rows and for every row of blocks that a multi-scan file
// reads before its first row comes out: beats the decoder's pulse.
struct PulseMonitor {
    jpeg_progress_mgr pub;
    Pulse* pulse;
};

void beatPulse(j_common_ptr cinfo)
{
    reinterpret_cast<PulseMonitor*>(cinfo->progress)->pulse->beat();
}

} // namespace

// The libjpeg object and its file. Plain C data, so a longjmp out of libjpeg skips nothing that needs destroying.
struct JpegDecoder::State {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    std::unique_ptr<FILE, FileCloser> file;
    PulseMonitor monitor;
    bool created = false;
    bool started = false;

    ~State()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

std::size_t JpegHeader::coefficientBytes() const
{
    int hMax = 1;
    int vMax = 1;
    for (int c = 0; c < components && c < 4; ++c) {
        hMax = std::max(hMax, hSampling[c]);
        vMax = std::max(vMax, vSampling[c]);
    }
    std::size_t total = 0;
    for (int c = 0; c < components && c < 4; ++c) {
        const std::size_t bw = (std::size_t(width) * std::size_t(hSampling[c]) + std::size_t(hMax) * 8 - 1) /
                               (std::size_t(hMax) * 8);
        const std::size_t bh = (std::size_t(height) * std::size_t(vSampling[c]) + std::size_t(vMax) * 8 - 1) /
                               (std::size_t(vMax) * 8);
        total += bw * bh * 64 * sizeof(JCOEF);
    }
    return total;
}

JpegDecoder::JpegDecoder() = default;
JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::looksLikeJpeg(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(3);
    return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

bool JpegDecoder::failed()
{
    m_error = QString::fromLocal8Bit(m_state->err.message);
    m_outOfMemory = m_state->err.outOfMemory;
    m_state.reset();
    return false;
}

// Reads the header with libjpeg. Only plain data between setjmp and the libjpeg calls.
static bool readHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* err, JpegHeader* out)
{
    if (setjmp(err->jump))
        return false;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    out->width = int(cinfo->image_width);
    out->height = int(cinfo->image_height);
    out->components = cinfo->num_components;
    out->colorSpace = cinfo->jpeg_color_space;
    out->progressive = cinfo->progressive_mode;
    for (int c = 0; c < cinfo->num_components && c < 4; ++c) {
        out->hSampling[c] = cinfo->comp_info[c].h_samp_factor;
        out->vSampling[c] = cinfo->comp_info[c].v_samp_factor;
    }
    out->orientation = 1;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = ExifOrientation(m->data, m->data_length);
            if (o != 1) {
                out->orientation = o;
                break;
            }
        }
    }
    return true;
}

static bool readIcc(jpeg_decompress_struct* cinfo, JpegErrorManager* err, JOCTET** icc, unsigned int* length)
{
    if (setjmp(err->jump))
        return false;
    return jpeg_read_icc_profile(cinfo, icc, length);
}

bool JpegDecoder::open(const QString& path)
{
    m_state.reset();
    m_header = JpegHeader();
    m_error.clear();
    m_outOfMemory = false;
    auto state = std::make_unique<State>();
    state->file.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!state->file) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    installJpegErrorManager(reinterpret_cast<j_common_ptr>(&state->cinfo), &state->err);
    jpeg_create_decompress(&state->cinfo);
    state->created = true;
    // No picture may make libjpeg hold more than this; past it, it fails instead of allocating.
    state->cinfo.mem->max_memory_to_use = long(kMaxPictureBytes);
    if (m_pulse) {
        state->monitor.pub.progress_monitor = beatPulse;
        state->monitor.pulse = m_pulse;
        state->cinfo.progress = &state->monitor.pub;
    }
    jpeg_stdio_src(&state->cinfo, state->file.get());
    m_state = std::move(state);
    if (!readHeader(&m_state->cinfo, &m_state->err, &m_header))
        return failed();
    // The profile comes back as a malloc'ed copy, taken over at once by the header.
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (readIcc(&m_state->cinfo, &m_state->err, &icc, &iccLength) && icc)
        m_header.icc = QByteArray(reinterpret_cast<const char*>(icc), int(iccLength));
    std::free(icc);
    return true;
}

static bool startDecompress(jpeg_decompress_struct* cinfo, JpegErrorManager* err, bool planes)
{
    if (setjmp(err->jump))
        return false;
    cinfo->raw_data_out = planes ? TRUE : FALSE;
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

bool JpegDecoder::startDecoding(bool planes)
{
    if (!m_state)
        return false;
    if (!startDecompress(&m_state->cinfo, &m_state->err, planes))
        return failed();
    m_state->started = true;
    return true;
}

int JpegDecoder::planeWidth(int component) const
{
    if (!m_state || component < 0 || component >= m_state->cinfo.num_components)
        return 0;
    return int(m_state->cinfo.comp_info[component].width_in_blocks) * DCTSIZE;
}

static int readRawData(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char*** planes)
{
    if (setjmp(err->jump))
        return -1;
    if (cinfo->output_scanline >= cinfo->output_height)
        return 0;
    return int(jpeg_read_raw_data(cinfo, planes, JDIMENSION(cinfo->max_v_samp_factor * DCTSIZE)));
}

int JpegDecoder::readPlanes(unsigned char*** planes)
{
    if (!m_state || !m_state->started)
        return -1;
    const int n = readRawData(&m_state->cinfo, &m_state->err, planes);
    if (n < 0)
        failed();
    return n;
}

int JpegDecoder::outputColorSpace() const
{
    return m_state ? m_state->cinfo.out_color_space : 0;
}

int JpegDecoder::components() const
{
    return m_state ? m_state->cinfo.output_components : 0;
}

static int readScanlines(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char** rows, int count)
{
    if (setjmp(err->jump))
        return -1;
    int done = 0;
    while (done < count && cinfo->output_scanline < cinfo->output_height)
        done += int(jpeg_read_scanlines(cinfo, rows + done, JDIMENSION(count - done)));
    return done;
}

int JpegDecoder::readRows(unsigned char** rows, int count)
{
    if (!m_state || !m_state->started)
        return -1;
    const int n = readScanlines(&m_state->cinfo, &m_state->err, rows, count);
    if (n < 0)
        failed();
    return n;
}

void JpegDecoder::close()
{
    m_state.reset();
}

} // namespace tessarine

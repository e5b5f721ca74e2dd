#include "engine/jpeg/jpegdecoder.h"

#include "engine/base/exiforientation.h"
#include "engine/jpeg/jpegerrormanager.h"
#include "engine/base/picturelimits.h"
#include "engine/base/pulse.h"

#include "services/fileops.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tessarine {

namespace {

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

// Opens a regular file for reading; null for anything else. O_NONBLOCK: a pipe put where the file was must not
// make the open wait for a writer; fstat then tells it apart.
FILE* openRegularFile(const QString& path)
{
    errno = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = 0;
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

// Arithmetic coding drops the zero bytes at the end of a scan, so its decoder takes a marker met in the scan
// data for the end of the data and goes on with zero bits, without a warning: a scan cut short and closed with a
// marker decodes silently into filler. A valid file meets its end marker early too, where the rest of its picture
// costs next to no bits: it then goes on regularly, one flat colour or a pattern that repeats from one row of
// blocks to the next (a smooth gradient shifts by the same step each time). Filler after a cut does not. So once
// the data has ended early, every row from the second row of blocks after that on must repeat the row one row of
// blocks above it, shifted by one constant per channel (give or take rounding), or the picture is damaged.
struct EarlyEnd {
    int checkFrom = -1; // first image row that is checked; -1 while the data has not ended early
};

// The rows of one set of channels kept for the check: the last `period` rows, by row number modulo period.
struct RowHistory {
    int period = 0;
    std::size_t rowBytes = 0;
    std::vector<unsigned char> rows;

    unsigned char* row(int y) { return rows.data() + std::size_t(y % period) * rowBytes; }
};

constexpr int kRoundingSlack = 2; // upsampling and colour conversion round each sample on their own

const char* const kDataEndsEarly = "The picture's data ends before its last rows: it is damaged or cut short.";
const char* const kScansMissing = "The picture's data ends before its last scans: it is damaged or cut short.";

// Called after every libjpeg call that decodes rows of blocks of a single-scan arithmetic-coded file. (The last
// scan of a progressive file can meet its end marker early in a valid file while the picture does not go on
// regularly, so it is not judged this way: only missing scans are, see scansComplete.)
void noteEarlyEnd(jpeg_decompress_struct* cinfo, EarlyEnd* end)
{
    if (end->checkFrom >= 0 || !cinfo->arith_code || jpeg_has_multiple_scans(cinfo))
        return;
    // A restart marker ends each restart interval of a file that has them; anywhere else it is damage, which
    // libjpeg would pass over without a word.
    const int marker = cinfo->unread_marker;
    if (marker == 0 || (cinfo->restart_interval != 0 && marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7))
        return;
    if (cinfo->input_iMCU_row >= cinfo->total_iMCU_rows)
        return;
    end->checkFrom = int(cinfo->input_iMCU_row + 1) * cinfo->max_v_samp_factor * DCTSIZE;
}

// Keeps row y (samples of `channels` interleaved channels) in history once it is near enough to checkFrom, and
// checks it against the row one period above from checkFrom on. False when it does not go on regularly.
bool rowGoesOnRegularly(RowHistory& history, int checkFrom, int y, const unsigned char* row, int channels)
{
    if (y < checkFrom - history.period)
        return true;
    unsigned char* kept = history.row(y);
    if (y >= checkFrom) {
        const int count = int(history.rowBytes) / channels;
        for (int c = 0; c < channels; ++c) {
            const int shift = int(row[c]) - int(kept[c]);
            for (int x = 0; x < count; ++x) {
                const std::size_t i = std::size_t(x) * std::size_t(channels) + std::size_t(c);
                if (std::abs(int(row[i]) - int(kept[i]) - shift) > kRoundingSlack)
                    return false;
            }
        }
    }
    std::memcpy(kept, row, history.rowBytes);
    return true;
}

// True when a progressive file's scans brought every coefficient of every component to full precision. A file
// whose later scans are missing (cut short, closed with an end marker) decodes silently into a blurred picture.
bool scansComplete(const jpeg_decompress_struct* cinfo)
{
    if (!cinfo->progressive_mode || !cinfo->coef_bits)
        return true;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0)
                return false;
    return true;
}

} // namespace

// The libjpeg object and its file. Plain C data, so a longjmp out of libjpeg skips nothing that needs destroying.
struct JpegDecoder::State {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    std::unique_ptr<FILE, FileCloser> file;
    PulseMonitor monitor;
    EarlyEnd early;
    RowHistory history[4]; // of the rows, or of each component's plane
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
    const std::unique_ptr<FILE, FileCloser> file(openRegularFile(path));
    unsigned char start[2] = {};
    return file && std::fread(start, 1, 2, file.get()) == 2 && start[0] == 0xFF && start[1] == 0xD8;
}

bool JpegDecoder::failedWith(const char* message)
{
    m_error = QString::fromUtf8(message);
    m_outOfMemory = false;
    m_state.reset();
    return false;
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
    state->file.reset(openRegularFile(path));
    if (!state->file) {
        m_error = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("Not a regular file.");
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
    // A multi-scan file has been read whole by now.
    if (!scansComplete(&m_state->cinfo))
        return failedWith(kScansMissing);
    m_state->started = true;
    return true;
}

int JpegDecoder::planeWidth(int component) const
{
    if (!m_state || component < 0 || component >= m_state->cinfo.num_components)
        return 0;
    return int(m_state->cinfo.comp_info[component].width_in_blocks) * DCTSIZE;
}

static int readRawData(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char*** planes, EarlyEnd* end)
{
    if (setjmp(err->jump))
        return -1;
    if (cinfo->output_scanline >= cinfo->output_height)
        return 0;
    const int n = int(jpeg_read_raw_data(cinfo, planes, JDIMENSION(cinfo->max_v_samp_factor * DCTSIZE)));
    noteEarlyEnd(cinfo, end);
    return n;
}

// True when the planes of one row of blocks, starting at image row top, go on regularly where they must.
static bool planesGoOnRegularly(jpeg_decompress_struct* cinfo, int checkFrom, RowHistory* history, int top,
                                unsigned char*** planes)
{
    const int vMax = cinfo->max_v_samp_factor;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        const int vs = comp.v_samp_factor;
        if (history[c].rows.empty()) {
            history[c].period = vs * DCTSIZE;
            history[c].rowBytes = comp.downsampled_width;
            history[c].rows.assign(history[c].rowBytes * std::size_t(history[c].period), 0);
        }
        const int firstRow = top * vs / vMax;
        for (int j = 0; j < vs * DCTSIZE && firstRow + j < int(comp.downsampled_height); ++j) {
            if (!rowGoesOnRegularly(history[c], checkFrom * vs / vMax, firstRow + j, planes[c][j], 1))
                return false;
        }
    }
    return true;
}

int JpegDecoder::readPlanes(unsigned char*** planes)
{
    if (!m_state || !m_state->started)
        return -1;
    const int top = int(m_state->cinfo.output_scanline);
    const int n = readRawData(&m_state->cinfo, &m_state->err, planes, &m_state->early);
    if (n < 0) {
        failed();
        return -1;
    }
    const int checkFrom = m_state->early.checkFrom;
    if (checkFrom >= 0 && !planesGoOnRegularly(&m_state->cinfo, checkFrom, m_state->history, top, planes)) {
        failedWith(kDataEndsEarly);
        return -1;
    }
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

static int readScanlines(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char** rows, int count,
                         EarlyEnd* end)
{
    if (setjmp(err->jump))
        return -1;
    int done = 0;
    // Each call decodes at most one row of blocks, so an early end is seen in the row of blocks where it happens.
    while (done < count && cinfo->output_scanline < cinfo->output_height) {
        done += int(jpeg_read_scanlines(cinfo, rows + done, JDIMENSION(count - done)));
        noteEarlyEnd(cinfo, end);
    }
    return done;
}

int JpegDecoder::readRows(unsigned char** rows, int count)
{
    if (!m_state || !m_state->started)
        return -1;
    const int top = int(m_state->cinfo.output_scanline);
    const int n = readScanlines(&m_state->cinfo, &m_state->err, rows, count, &m_state->early);
    if (n < 0) {
        failed();
        return -1;
    }
    const int checkFrom = m_state->early.checkFrom;
    if (checkFrom < 0)
        return n;
    RowHistory& history = m_state->history[0];
    const int channels = m_state->cinfo.output_components;
    if (history.rows.empty()) {
        history.period = m_state->cinfo.max_v_samp_factor * DCTSIZE;
        history.rowBytes = std::size_t(m_state->cinfo.output_width) * std::size_t(channels);
        history.rows.assign(history.rowBytes * std::size_t(history.period), 0);
    }
    for (int i = 0; i < n; ++i) {
        if (!rowGoesOnRegularly(history, checkFrom, top + i, rows[i], channels)) {
            failedWith(kDataEndsEarly);
            return -1;
        }
    }
    return n;
}

void JpegDecoder::close()
{
    m_state.reset();
}

QString JpegDecoder::checkWhole(const QString& path, Pulse* pulse)
{
    JpegDecoder decoder;
    decoder.setPulse(pulse);
    if (!decoder.open(path) || !decoder.startPlanes())
        return decoder.error();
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
            return n < 0 ? decoder.error() : QStringLiteral("The picture's data ends before its last rows.");
        done += n;
    }
    return QString();
}

} // namespace tessarine

#include "engine/preview/previewdecoder.h"

#include "engine/base/exiforientation.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/jpegerrormanager.h"
#include "engine/picture/pictureholder.h"
#include "engine/picture/pictureloader.h"
#include "engine/base/picturelimits.h"
#include "services/fileops.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace tessarine {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024; // bytes read from the file at a time
constexpr int kRowsAtOnce = 16;               // decoded rows between two looks at the cancel flag

// A libjpeg data source reading the file in chunks, which looks at the cancel flag before every read. A
// cancelled decode ends like a failed read, with `cancelled` set.
struct CancellableSource {
    jpeg_source_mgr pub;
    FILE* file;
    const std::atomic<bool>* cancel;
    bool cancelled;
    JOCTET buffer[kReadChunk];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<CancellableSource*>(cinfo->src);
    if (src->cancel && src->cancel->load(std::memory_order_relaxed)) {
        src->cancelled = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    std::size_t n = std::fread(src->buffer, 1, kReadChunk, src->file);
    if (n == 0) {
        // The file ends before the picture does: a warning the error manager takes as damage.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<CancellableSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= std::size_t(count);
}

void termSource(j_decompress_ptr) {}

bool readHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_read_header(cinfo, TRUE);
    return true;
}

bool startDecompress(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_start_decompress(cinfo);
    return true;
}

int readScanlines(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char** rows, int count)
{
    if (setjmp(err->jump))
        return -1;
    int done = 0;
    while (done < count && cinfo->output_scanline < cinfo->output_height)
        done += int(jpeg_read_scanlines(cinfo, rows + done, JDIMENSION(count - done)));
    return done;
}

// The orientation that takes displayed pixels back to stored ones is the inverse of the one that shows them:
// the two quarter turns trade places, every other orientation undoes itself.
int inverseOrientation(int orientation)
{
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

// Averages decoded rows (B, G, R, X bytes per pixel) in blocks of factor x factor pixels and puts every averaged
// pixel where the EXIF orientation shows it in the target.
class RowReducer {
public:
    RowReducer(int sourceWidth, int sourceHeight, int factor, int orientation, QImage& target)
        : m_sourceWidth(sourceWidth), m_sourceHeight(sourceHeight), m_factor(factor),
          m_inverse(inverseOrientation(orientation)), m_width((sourceWidth + factor - 1) / factor),
          m_sums(std::size_t(m_width) * 3, 0), m_target(target)
    {
    }

    // Adds one decoded row; returns the part of the target that changed (empty until a block row is complete).
    QRect addRow(const unsigned char* bgrx)
    {
        for (int x = 0; x < m_sourceWidth; ++x) {
            std::uint32_t* sum = &m_sums[std::size_t(x / m_factor) * 3];
            sum[0] += bgrx[4 * x + 2];
            sum[1] += bgrx[4 * x + 1];
            sum[2] += bgrx[4 * x];
        }
        ++m_rowsInBlock;
        ++m_sourceRow;
        if (m_rowsInBlock < m_factor && m_sourceRow < m_sourceHeight)
            return QRect();
        return flushRow();
    }

private:
    QRect flushRow()
    {
        const int y = m_blockRow++;
        QRect changed;
        for (int x = 0; x < m_width; ++x) {
            const int columns = std::min(m_factor, m_sourceWidth - x * m_factor);
            const std::uint32_t n = std::uint32_t(columns * m_rowsInBlock);
            std::uint32_t* sum = &m_sums[std::size_t(x) * 3];
            int dx = 0;
            int dy = 0;
            StoredPixelOf(m_inverse, x, y, m_target.width(), m_target.height(), dx, dy);
            reinterpret_cast<QRgb*>(m_target.scanLine(dy))[dx] = qRgb(int(sum[0] / n), int(sum[1] / n),
                                                                       int(sum[2] / n));
            changed |= QRect(dx, dy, 1, 1);
            sum[0] = sum[1] = sum[2] = 0;
        }
        m_rowsInBlock = 0;
        return changed;
    }

    int m_sourceWidth;
    int m_sourceHeight;
    int m_factor;
    int m_inverse;
    int m_width;
    std::vector<std::uint32_t> m_sums;
    QImage& m_target;
    int m_rowsInBlock = 0;
    int m_sourceRow = 0;
    int m_blockRow = 0;
};

// One decoded row turned into B, G, R, X bytes in place (the row is wide enough for 4 bytes per pixel).
void toBgrx(unsigned char* row, int width, J_COLOR_SPACE space)
{
    if (space == JCS_GRAYSCALE) {
        for (int x = width - 1; x >= 0; --x) {
            const unsigned char g = row[x];
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = g;
            row[4 * x + 3] = 0xFF;
        }
    } else if (space == JCS_CMYK) {
        // Adobe's inverted CMYK, as Photoshop writes it: each colour is C (M, Y) x K / 255.
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + 4 * x;
            const int k = p[3];
            const unsigned char r = static_cast<unsigned char>(p[0] * k / 255);
            const unsigned char g = static_cast<unsigned char>(p[1] * k / 255);
            const unsigned char b = static_cast<unsigned char>(p[2] * k / 255);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0xFF;
        }
    }
}

// Why the split run's loader refused a picture, in words.
QString whyNotLoaded(const QString& path)
{
    if (!CheckFileExists(path))
        return QStringLiteral("The file does not exist or cannot be read.");
    const QString tooBig = QStringLiteral("Picture ") + path + QStringLiteral(" is too big.");
    if (JpegDecoder::looksLikeJpeg(path)) {
        // A header that reads well was refused for its size.
        JpegDecoder decoder;
        try {
            decoder.open(path);
            return tooBig;
        } catch (const CutFailure& failure) {
            return failure.cause() == CutFailure::Cause::TooBig ? tooBig : failure.detail();
        }
    }
    QImageReader reader(path);
    if (!reader.canRead() || reader.read().isNull())
        return reader.errorString();
    // Qt reads it, but not all of it is there.
    return QStringLiteral("The picture is incomplete or damaged.");
}

} // namespace

// The libjpeg object, its error manager and its data source: plain C data, so a longjmp out of libjpeg skips
// nothing that needs destroying.
struct PreviewDecoder::Jpeg {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    CancellableSource source;
    std::unique_ptr<FILE, FileCloser> file;
    bool created = false;

    ~Jpeg()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

PreviewDecoder::PreviewDecoder(const std::atomic<bool>* cancel) : m_cancel(cancel) {}

PreviewDecoder::~PreviewDecoder() = default;

bool PreviewDecoder::isCancelled() const
{
    return m_cancel && m_cancel->load(std::memory_order_relaxed);
}

bool PreviewDecoder::open(const QString& path)
{
    m_path = path;
    m_error.clear();
    PictureHolder holder;
    if (!LoadPictureInto(holder, path, false, nullptr)) {
        m_error = whyNotLoaded(path);
        return false;
    }
    m_jpeg = holder.kind() == PictureHolder::Kind::Jpeg;
    m_whole = holder.image();
    m_width = holder.width();
    m_height = holder.height();
    m_orientation = holder.exifOrientation();
    return true;
}

int PreviewDecoder::chooseScaleDenominator(const QSize& picture, const QSize& area)
{
    if (picture.isEmpty() || area.isEmpty())
        return 1;
    // How many picture pixels fall on one shown pixel when the picture is fitted into the area.
    const double reduction = std::max(double(picture.width()) / area.width(),
                                      double(picture.height()) / area.height());
    for (int denominator : {8, 4, 2})
        if (reduction >= denominator)
            return denominator;
    return 1;
}

bool PreviewDecoder::decode(const QSize& area, const std::function<void(const QRect&)>& onRows)
{
    m_error.clear();
    m_cancelled = false;
    m_image = QImage();
    if (m_width < 1 || m_height < 1) {
        m_error = QStringLiteral("No picture is open.");
        return false;
    }
    return m_jpeg ? decodeJpeg(area, onRows) : decodeImage(area, onRows);
}

bool PreviewDecoder::decodeImage(const QSize& area, const std::function<void(const QRect&)>& onRows)
{
    m_denominator = 1;
    // At most twice the shown size, like a JPEG.
    const QSize shown = QSize(m_width, m_height).scaled(area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    QImage image = m_whole.convertToFormat(QImage::Format_RGB32);
    if (image.width() > 2 * shown.width() && image.height() > 2 * shown.height())
        image = image.scaled(shown * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_image = image;
    if (onRows)
        onRows(m_image.rect());
    return true;
}

bool PreviewDecoder::decodeJpeg(const QSize& area, const std::function<void(const QRect&)>& onRows)
{
    auto jpeg = std::make_unique<Jpeg>();
    jpeg->file.reset(std::fopen(QFile::encodeName(m_path).constData(), "rb"));
    if (!jpeg->file) {
        m_error = QStringLiteral("The file does not exist or cannot be read.");
        return false;
    }
    jpeg_decompress_struct* cinfo = &jpeg->cinfo;
    installJpegErrorManager(reinterpret_cast<j_common_ptr>(cinfo), &jpeg->err);
    jpeg_create_decompress(cinfo);
    jpeg->created = true;
    cinfo->mem->max_memory_to_use = long(kMaxPictureBytes);
    CancellableSource& source = jpeg->source;
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    source.file = jpeg->file.get();
    source.cancel = m_cancel;
    source.cancelled = false;
    cinfo->src = &source.pub;

    const auto failed = [&] {
        m_cancelled = source.cancelled || isCancelled();
        m_error = m_cancelled ? QStringLiteral("Cancelled.") : QString::fromLocal8Bit(jpeg->err.message);
        return false;
    };
    if (!readHeader(cinfo, &jpeg->err))
        return failed();

    // The preview needs neither the accurate IDCT nor smooth chroma upsampling: it is averaged down anyway.
    m_denominator = chooseScaleDenominator(QSize(m_width, m_height), area);
    cinfo->scale_num = 1;
    cinfo->scale_denom = unsigned(m_denominator);
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        cinfo->out_color_space = cinfo->num_components == 4 ? JCS_CMYK : JCS_EXT_BGRX;
        break;
    }
    if (!startDecompress(cinfo, &jpeg->err))
        return failed();

    const int sourceWidth = int(cinfo->output_width);
    const int sourceHeight = int(cinfo->output_height);
    const bool swapped = OrientationSwapsAxes(m_orientation);
    // Whole-step averaging down to at most twice the shown size.
    const QSize shown = QSize(m_width, m_height).scaled(area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    const int decodedWidth = swapped ? sourceHeight : sourceWidth;
    const int decodedHeight = swapped ? sourceWidth : sourceHeight;
    const int factor = std::max(1, int(std::min(double(decodedWidth) / std::max(1, shown.width()),
                                                double(decodedHeight) / std::max(1, shown.height()))));
    const int width = (sourceWidth + factor - 1) / factor;
    const int height = (sourceHeight + factor - 1) / factor;
    m_image = QImage(swapped ? height : width, swapped ? width : height, QImage::Format_RGB32);
    if (m_image.isNull()) {
        m_error = QStringLiteral("Picture ") + m_path + QStringLiteral(" is too big.");
        return false;
    }
    m_image.fill(QColor(64, 64, 64));
    RowReducer reducer(sourceWidth, sourceHeight, factor, m_orientation, m_image);

    const J_COLOR_SPACE space = cinfo->out_color_space;
    const std::size_t rowBytes = std::size_t(sourceWidth) * 4;
    std::vector<unsigned char> buffer(rowBytes * kRowsAtOnce);
    unsigned char* rows[kRowsAtOnce];
    for (int i = 0; i < kRowsAtOnce; ++i)
        rows[i] = buffer.data() + rowBytes * std::size_t(i);
    while (cinfo->output_scanline < cinfo->output_height) {
        if (isCancelled()) {
            m_cancelled = true;
            m_error = QStringLiteral("Cancelled.");
            return false;
        }
        const int got = readScanlines(cinfo, &jpeg->err, rows, kRowsAtOnce);
        if (got < 0)
            return failed();
        QRect changed;
        for (int i = 0; i < got; ++i) {
            toBgrx(rows[i], sourceWidth, space);
            changed |= reducer.addRow(rows[i]);
        }
        if (onRows && !changed.isEmpty())
            onRows(changed);
    }
    return true;
}

} // namespace tessarine

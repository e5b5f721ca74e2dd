/*
 * Holds a picture the way the split run's loader does, then decodes a reduced preview of it as
 * displayed into an RGB32 image. open() records the path, displayed size and orientation, and
 * keeps a picture of another format whole; decode() then takes the JPEG path or the Qt image path.
 * The JPEG path decodes at a DCT denominator chosen from the picture and the area, averages rows
 * by a whole factor through RowReducer, and reports the changed rectangle after each group of
 * rows. open() must succeed before decode(); a cancel ends a decode with false and cancelled()
 * true.
 */
#include "engine/preview/previewdecoder.h"

#include "engine/base/cutfailure.h"
#include "engine/base/exiforientation.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/picture/pictureholder.h"
#include "engine/picture/pictureloader.h"
#include "engine/preview/previewjpeg.h"
#include "engine/preview/rowreducer.h"
#include "services/fileops.h"

#include <QImageReader>

#include <algorithm>
#include <vector>

namespace tessarine {

namespace {

// Also sizes the row buffer: 16 rows of the decoded width at 4 bytes a pixel.
constexpr int kRowsAtOnce = 16; // decoded rows between two looks at the cancel flag

// Why the split run's loader refused a picture.
CutFailure whyNotLoaded(const QString& path)
{
    // LoadPictureInto answers only true or false, so the reason is rebuilt here by trying the file
    // again.
    if (!CheckFileExists(path))
        return CutFailure::unreadable(path, QString::fromUtf8(PreviewJpeg::kCannotRead));
    if (JpegDecoder::looksLikeJpeg(path)) {
        // A header that reads well was refused for its size.
        JpegDecoder decoder;
        // Any read failure of the header arrives as the decoder's own CutFailure, which is passed
        // on unchanged.
        try {
            decoder.open(path);
            return CutFailure::tooBig(path);
        } catch (const CutFailure& failure) {
            return failure;
        }
    }
    QImageReader reader(path);
    // read() decodes the whole picture again; when it fails, Qt's error string is the reason
    // given.
    if (!reader.canRead() || reader.read().isNull())
        return CutFailure::unreadable(path, reader.errorString());
    // Qt reads it, but not all of it is there.
    return CutFailure::unreadable(path, QStringLiteral("The picture is incomplete or damaged."));
}

} // namespace

PreviewDecoder::PreviewDecoder(const std::atomic<bool>* cancel) : m_cancel(cancel) {}

PreviewDecoder::~PreviewDecoder() = default;

bool PreviewDecoder::isCancelled() const
{
    // With no flag the decode can never be cancelled.
    return m_cancel && m_cancel->load(std::memory_order_relaxed);
}

bool PreviewDecoder::stopCancelled()
{
    m_cancelled = true;
    // Returns false so that callers can end with return stopCancelled().
    return false;
}

void PreviewDecoder::open(const QString& path)
{
    m_path = path;
    m_width = 0;
    m_height = 0;
    PictureHolder holder;
    // The loader never throws and clears the holder on failure, so the failure is built separately
    // by whyNotLoaded.
    if (!LoadPictureInto(holder, path))
        throw whyNotLoaded(path);
    m_jpeg = holder.kind() == PictureHolder::Kind::Jpeg;
    // Stays a null image when the holder has no picture object, as for a JPEG held by its header.
    m_whole = holder.picture() ? holder.picture()->image() : QImage();
    m_width = holder.width();
    m_height = holder.height();
    m_orientation = holder.exifOrientation();
}

int PreviewDecoder::chooseScaleDenominator(const QSize& picture, const QSize& area)
{
    // An empty picture or area gives no reduction.
    if (picture.isEmpty() || area.isEmpty())
        return 1;
    // How many picture pixels fall on one shown pixel when the picture is fitted into the area.
    const double reduction = std::max(double(picture.width()) / area.width(),
                                      double(picture.height()) / area.height());
    // Largest first, so the first denominator the reduction reaches wins: 4000x3000 into 800x600
    // gives reduction 5, hence 4, decoding 1000x750, still at least the shown size.
    for (int denominator : {8, 4, 2})
        if (reduction >= denominator)
            return denominator;
    return 1;
}

bool PreviewDecoder::decode(const QSize& area, const RowsCallback& onRows)
{
    m_cancelled = false;
    m_image = QImage();
    // Also catches decode() called before a successful open().
    if (m_width < 1 || m_height < 1)
        throw CutFailure::unreadable(m_path, QStringLiteral("No picture is open."));
    return m_jpeg ? decodeJpeg(area, onRows) : decodeImage(area, onRows);
}

bool PreviewDecoder::decodeImage(const QSize& area, const RowsCallback& onRows)
{
    m_denominator = 1;
    // At most twice the shown size, like a JPEG.
    const QSize shown = QSize(m_width, m_height).scaled(area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    QImage image = m_whole.convertToFormat(QImage::Format_RGB32);
    // Scaled only when both sides exceed twice the shown size: 3000x2000 into 600x600 is shown
    // 600x400, so it becomes 1200x800; the whole image is then reported in one call.
    if (image.width() > 2 * shown.width() && image.height() > 2 * shown.height())
        image = image.scaled(shown * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_image = image;
    if (onRows)
        onRows(m_image.rect());
    return true;
}

bool PreviewDecoder::decodeJpeg(const QSize& area, const RowsCallback& onRows)
{
    PreviewJpeg jpeg(m_path, m_cancel);
    m_denominator = chooseScaleDenominator(QSize(m_width, m_height), area);
    // start() gives false only when cancelled; a failure throws.
    if (!jpeg.start(m_denominator))
        return stopCancelled();
    const int factor = averagingFactor(jpeg, area);
    // Rounded up, so a last partial group of rows or columns still gets a pixel.
    const int width = (jpeg.width() + factor - 1) / factor;
    const int height = (jpeg.height() + factor - 1) / factor;
    const bool swapped = OrientationSwapsAxes(m_orientation);
    // Sized as displayed: an orientation that swaps axes swaps width and height.
    m_image = QImage(swapped ? height : width, swapped ? width : height, QImage::Format_RGB32);
    if (m_image.isNull())
        throw CutFailure::tooBig(m_path);
    // Grey marks the part of the preview not decoded yet.
    m_image.fill(QColor(64, 64, 64));
    RowReducer reducer(jpeg.width(), jpeg.height(), factor, m_orientation, m_image);
    return reduceRows(jpeg, reducer, onRows);
}

// The whole step by which the decoded rows are averaged down to at most twice the shown size.
int PreviewDecoder::averagingFactor(const PreviewJpeg& jpeg, const QSize& area) const
{
    const bool swapped = OrientationSwapsAxes(m_orientation);
    const QSize shown = QSize(m_width, m_height).scaled(area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    // The decoded size is taken in the displayed axes to compare it with the shown size: 8000x6000
    // into 200x150 decodes at 1/8 to 1000x750, so the factor is min(5, 5) = 5, giving 200x150.
    const int decodedWidth = swapped ? jpeg.height() : jpeg.width();
    const int decodedHeight = swapped ? jpeg.width() : jpeg.height();
    return std::max(1, int(std::min(double(decodedWidth) / std::max(1, shown.width()),
                                    double(decodedHeight) / std::max(1, shown.height()))));
}

bool PreviewDecoder::reduceRows(PreviewJpeg& jpeg, RowReducer& reducer, const RowsCallback& onRows)
{
    // 4 bytes a pixel, as PreviewJpeg writes B, G, R, X rows.
    const std::size_t rowBytes = std::size_t(jpeg.width()) * 4;
    std::vector<unsigned char> buffer(rowBytes * kRowsAtOnce);
    unsigned char* rows[kRowsAtOnce];
    for (int i = 0; i < kRowsAtOnce; ++i)
        rows[i] = buffer.data() + rowBytes * std::size_t(i);
    while (!jpeg.finished()) {
        // The flag is checked before each group, so a cancel is noticed within 16 rows.
        if (isCancelled())
            return stopCancelled();
        const int got = jpeg.readRows(rows, kRowsAtOnce);
        // The source may have stopped the read itself on the flag; the rows read are then dropped.
        if (jpeg.cancelled())
            return stopCancelled();
        QRect changed;
        for (int i = 0; i < got; ++i)
            changed |= reducer.addRow(rows[i]);
        if (onRows && !changed.isEmpty())
            onRows(changed);
    }
    return true;
}

} // namespace tessarine

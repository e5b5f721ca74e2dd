#include "engine/pictureloader.h"

#include "engine/exiforientation.h"
#include "engine/jpegdecoder.h"
#include "engine/picturelimits.h"
#include "services/fileops.h"

#include <QImageReader>

#include <new>

namespace tessarine {

namespace {

enum class LoadResult { Loaded, Failed, TooBig };

// A JPEG is held by its header: the pixels are decoded once, band by band, when the tiles are written.
LoadResult loadJpegHeader(PictureHolder& holder, const QString& path)
{
    JpegDecoder decoder;
    if (!decoder.open(path))
        return decoder.outOfMemory() ? LoadResult::TooBig : LoadResult::Failed;
    const JpegHeader& h = decoder.header();
    if (h.width <= 0 || h.height <= 0 || h.components <= 0)
        return LoadResult::Failed;
    // Pictures that cannot be streamed must fit in memory whole: multi-scan (progressive) files hold all their
    // coefficients, and turned pictures are decoded whole before they are cut.
    if (h.progressive && h.coefficientBytes() > kMaxPictureBytes)
        return LoadResult::TooBig;
    const std::size_t pixelBytes = std::size_t(h.width) * std::size_t(h.height) * std::size_t(h.components);
    if (!OrientationKeepsRowOrder(h.orientation) && pixelBytes > kMaxPictureBytes)
        return LoadResult::TooBig;
    const bool turned = OrientationSwapsAxes(h.orientation);
    holder.holdJpeg(path, turned ? h.height : h.width, turned ? h.width : h.height, h.orientation);
    return LoadResult::Loaded;
}

// PNG, BMP, GIF and whatever else Qt's image readers know, turned as displayed.
LoadResult loadImage(PictureHolder& holder, const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        const double bytes = double(size.width()) * double(size.height()) * 4.0;
        const int limitMb = QImageReader::allocationLimit();
        if ((limitMb > 0 && bytes > double(limitMb) * 1024.0 * 1024.0) || bytes > double(kMaxPictureBytes))
            return LoadResult::TooBig;
    }
    const QImage image = reader.read();
    if (image.isNull())
        return LoadResult::Failed;
    holder.holdImage(path, image);
    return LoadResult::Loaded;
}

} // namespace

bool LoadPictureInto(PictureHolder& holder, const QString& path, bool showTooBig, Dialogs* dialogs)
{
    LoadResult result = LoadResult::Failed;
    try {
        holder.clear();
        // Only a readable regular file is opened: a pipe or device named in the list must never hang the load.
        if (CheckFileExists(path))
            result = JpegDecoder::looksLikeJpeg(path) ? loadJpegHeader(holder, path) : loadImage(holder, path);
    } catch (const std::bad_alloc&) {
        holder.clear();
        result = LoadResult::TooBig;
    } catch (...) {
        holder.clear();
        result = LoadResult::Failed;
    }
    if (result == LoadResult::TooBig && showTooBig && dialogs) {
        try {
            dialogs->plainMessage(QStringLiteral("Picture ") + path + QStringLiteral(" is too big."));
        } catch (...) {
            // The loader never raises, not even when the message cannot be shown.
        }
    }
    return result == LoadResult::Loaded && holder.holdsPicture();
}

} // namespace tessarine

/*
 * Reads other formats through QImageReader, using one shared reader instance. read() checks the
 * size from the header against both Qt's allocation limit and the caller's byte cap before
 * decoding with automatic transforms. displayedSize() reports the size after those transforms
 * without decoding.
 */
#include "engine/otherformats/qtpicturereader.h"

#include "engine/otherformats/qtpicture.h"

#include <QImageReader>

namespace tessarine {

const QtPictureReader& QtPictureReader::instance()
{
    // A function-local static, built once on first use.
    static const QtPictureReader reader;
    return reader;
}

OtherPictureReader::Result QtPictureReader::read(QIODevice& device, std::size_t maxBytes,
                                                 std::shared_ptr<const OtherPicture>& picture) const
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // When the header gives no size, the picture is decoded without this check.
    if (size.isValid()) {
        // Estimated at four bytes per pixel: a 10000 x 10000 picture counts as 400,000,000 bytes,
        // which is over a 256 MB limit (268,435,456 bytes).
        const double bytes = double(size.width()) * double(size.height()) * 4.0;
        const int limitMb = QImageReader::allocationLimit();
        if ((limitMb > 0 && bytes > double(limitMb) * 1024.0 * 1024.0) || bytes > double(maxBytes))
            return Result::TooBig;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return Result::Failed;
    picture = std::make_shared<QtPicture>(std::move(image));
    return Result::Loaded;
}

QSize QtPictureReader::displayedSize(QIODevice& device) const
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // read() turns the picture by the transformation its file asks for (none where the format has no such thing).
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

} // namespace tessarine

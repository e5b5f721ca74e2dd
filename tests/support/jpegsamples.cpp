/*
 * Decodes JPEGs without chroma smoothing through decodeJpegUnsmoothed and reads samples in
 * displayed coordinates. Each displayed position is mapped through the EXIF orientation to the
 * stored pixel, so a tile can be compared with the region of its source it should show.
 */
#include "support/jpegsamples.h"

#include "engine/base/exiforientation.h"
#include "support/jpegfixtures.h"

#include <cstring>

namespace tessarine::test {

int JpegSamples::displayedWidth() const
{
    // When OrientationSwapsAxes holds, the stored height is shown across.
    return OrientationSwapsAxes(orientation) ? height : width;
}

int JpegSamples::displayedHeight() const
{
    return OrientationSwapsAxes(orientation) ? width : height;
}

const char* JpegSamples::displayedPixel(int x, int y) const
{
    int sx = 0;
    int sy = 0;
    StoredPixelOf(orientation, x, y, width, height, sx, sy);
    // Rows are packed with components bytes per pixel: stored (1, 1) in a 4-wide, 3-component
    // picture starts at (1*4+1)*3 = 15.
    return samples.constData() + (std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * std::size_t(components);
}

JpegSamples decodeJpegSamples(const QString& path)
{
    JpegSamples samples;
    JpegFileInfo info;
    samples.valid = decodeJpegUnsmoothed(path, info, samples.samples);
    samples.width = info.width;
    samples.height = info.height;
    samples.components = info.components;
    samples.orientation = info.orientation;
    samples.progressive = info.progressive;
    samples.icc = info.icc;
    return samples;
}

QString compareDisplayed(const JpegSamples& source, const QRect& rect, const JpegSamples& tile)
{
    if (!source.valid || !tile.valid)
        return QStringLiteral("cannot be decoded");
    // Cheap checks come first. Pixels are then compared in displayed row order, and the first
    // mismatch is reported in the source's displayed coordinates.
    if (tile.displayedWidth() != rect.width() || tile.displayedHeight() != rect.height())
        return QStringLiteral("shows %1 x %2, not %3 x %4")
            .arg(tile.displayedWidth()).arg(tile.displayedHeight()).arg(rect.width()).arg(rect.height());
    if (tile.components != source.components)
        return QStringLiteral("has %1 samples per pixel, not %2").arg(tile.components).arg(source.components);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            if (std::memcmp(tile.displayedPixel(x, y), source.displayedPixel(rect.x() + x, rect.y() + y),
                            std::size_t(source.components)) != 0)
                return QStringLiteral("differs at (%1, %2) of the picture").arg(rect.x() + x).arg(rect.y() + y);
    return QString();
}

} // namespace tessarine::test

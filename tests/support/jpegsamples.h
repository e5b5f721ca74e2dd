#pragma once
// A JPEG's decoded samples exactly as libjpeg gives them without smoothing chroma (as `djpeg -nosmooth`: no fancy
// upsampling, the accurate integer inverse DCT), in RGB (or CMYK for CMYK and YCCK files), for comparing lossless
// tiles with their source sample for sample, each as its EXIF orientation shows it.

#include <QByteArray>
#include <QRect>
#include <QString>

namespace tessarine::test {

struct JpegSamples {
    bool valid = false;
    int width = 0;       // stored
    int height = 0;
    int components = 0;  // samples per pixel
    int orientation = 1; // EXIF orientation, 1 when none
    bool progressive = false;
    QByteArray icc;
    QByteArray samples;  // stored rows, top to bottom

    int displayedWidth() const;
    int displayedHeight() const;
    // The samples of the pixel shown at displayed (x, y).
    const char* displayedPixel(int x, int y) const;
};

JpegSamples decodeJpegSamples(const QString& path);

// "" when tile, shown as its orientation says, equals source's displayed pixels of rect sample for sample;
// otherwise where the first difference is.
QString compareDisplayed(const JpegSamples& source, const QRect& rect, const JpegSamples& tile);

} // namespace tessarine::test

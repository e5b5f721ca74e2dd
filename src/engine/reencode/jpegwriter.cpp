#include "engine/reencode/jpegwriter.h"

#include "engine/output/stagingfolders.h"
#include "engine/reencode/tileencoder.h"

#include <QColorSpace>

#include <jpeglib.h>
#include <vector>

namespace tessarine {

void SavePictureAsJPG(const QImage& cell, const QString& path, int quality)
{
    if (quality < 0 || quality > 255)
        throw Failure(FailureNumber::Overflow, QStringLiteral("Overflow"));
    if (cell.isNull())
        throw writeFailure(WriteStatus::InvalidParameter);
    const bool gray = cell.isGrayscale();
    const QImage pixels = cell.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (pixels.isNull())
        throw writeFailure(WriteStatus::OutOfMemory);
    TileFormat format;
    format.width = pixels.width();
    format.height = pixels.height();
    format.components = gray ? 1 : 3;
    format.colorSpace = gray ? JCS_GRAYSCALE : JCS_RGB;
    format.quality = quality;
    if (cell.colorSpace().isValid())
        format.icc = cell.colorSpace().iccProfile();
    StagingFolders staging;
    TileEncoder encoder(path, staging);
    int status = encoder.begin(format);
    constexpr int kRowsAtOnce = 16;
    std::vector<unsigned char*> rows(kRowsAtOnce);
    for (int y = 0; status == WriteStatus::Ok && y < format.height; y += kRowsAtOnce) {
        const int n = std::min(kRowsAtOnce, format.height - y);
        for (int i = 0; i < n; ++i)
            rows[size_t(i)] = const_cast<unsigned char*>(pixels.constScanLine(y + i));
        status = encoder.write(rows.data(), n);
    }
    if (status == WriteStatus::Ok)
        status = encoder.finish();
    if (status == WriteStatus::Ok)
        status = encoder.commit();
    if (status != WriteStatus::Ok)
        throw writeFailure(status);
}

} // namespace tessarine

/*
 * Writes one image as a JPEG through the same TileEncoder and TileBatch that cut tiles use. The
 * image becomes 8-bit gray or RGB, is described as a TileFormat carrying its ICC profile, is fed
 * in slices of 16 rows, and is committed at the end, so the staged file replaces the target only
 * once it is complete.
 */
#include "engine/reencode/jpegwriter.h"

#include "engine/output/stagingfolders.h"
#include "engine/output/tilebatch.h"
#include "engine/reencode/tileencoder.h"

#include <QColorSpace>

#include <jpeglib.h>
#include <vector>

namespace tessarine {

void SavePictureAsJPG(const QImage& cell, const QString& path, int quality)
{
    CheckTileQuality(quality);
    if (cell.isNull())
        throw CutFailure::tileWrite(-1, WriteStatus::InvalidParameter);
    const bool gray = cell.isGrayscale();
    // A grayscale image keeps one component; any other becomes three bytes per pixel.
    const QImage pixels = cell.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (pixels.isNull())
        throw CutFailure::tileWrite(-1, WriteStatus::OutOfMemory);
    TileFormat format;
    format.width = pixels.width();
    format.height = pixels.height();
    format.components = gray ? 1 : 3;
    format.colorSpace = gray ? JCS_GRAYSCALE : JCS_RGB;
    format.quality = quality;
    if (cell.colorSpace().isValid())
        format.icc = cell.colorSpace().iccProfile();
    StagingFolders staging;
    TileBatch saved(TileBatch::Wording::Status);
    // -1 stands for no cell, as in the failures thrown above.
    TileEncoder encoder(path, -1, staging);
    encoder.begin(format);
    constexpr int kRowsAtOnce = 16;
    std::vector<unsigned char*> rows(kRowsAtOnce);
    for (int y = 0; y < format.height; y += kRowsAtOnce) {
        // The last slice may be shorter: a height of 40 gives slices of 16, 16 and 8 rows.
        const int n = std::min(kRowsAtOnce, format.height - y);
        for (int i = 0; i < n; ++i)
            rows[size_t(i)] = const_cast<unsigned char*>(pixels.constScanLine(y + i));
        encoder.write(rows.data(), n);
    }
    encoder.finish();
    encoder.handTo(saved);
    saved.commit();
}

} // namespace tessarine

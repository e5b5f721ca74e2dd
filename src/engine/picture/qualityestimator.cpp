/*
 * Estimates a JPEG quality from how many raw RGB bytes each byte of the file stands for, using
 * only the pixel size and the file's length.
 */
#include "engine/picture/qualityestimator.h"

#include "services/conversions.h"
#include "services/failure.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace tessarine {

int EstimateJPGQuality(double width, double height, qint64 fileLength)
{
    if (fileLength <= 0)
        return 1; // nothing to compare with; the lowest quality, as for any very high ratio
    // Uncompressed RGB bytes per file byte. For example, 1000 x 1000 pixels in 100000 bytes gives
    // 30, and 101 - 30 gives 71.
    const double ratio = height * width * 3.0 / static_cast<double>(fileLength);
    const double v = roundHalfEven(101.0 - ratio);
    if (v <= 0)
        return 1;
    if (v > 100)
        return 100;
    return static_cast<int>(v);
}

int EstimateJPGQuality(const PictureHolder& holder, const QString& path)
{
    struct stat st {};
    // stat reads only the length; the picture itself is not opened.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw Failure::fromErrno(errno, QStringLiteral("Cannot read the length of ") + path);
    return EstimateJPGQuality(holder.width(), holder.height(), static_cast<qint64>(st.st_size));
}

} // namespace tessarine

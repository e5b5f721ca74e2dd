#pragma once
// EstimateJPGQuality (module SaveAsJPG): the JPEG quality that matches how strongly a file is compressed.

#include "engine/picture/pictureholder.h"
#include "services/failure.h"

#include <QString>

namespace tessarine {

// r = height x width x 3 / file length; the result is 101 - r rounded to the nearest whole number (halves to the
// even neighbour), clamped to 1..100. Uses the held picture's pixel size and the file's length only; nothing is
// decoded. Traps nothing: throws Failure when the file's length cannot be read.
int EstimateJPGQuality(const PictureHolder& holder, const QString& path);

// The same rule on plain numbers (fileLength > 0).
int EstimateJPGQuality(double width, double height, qint64 fileLength);

} // namespace tessarine

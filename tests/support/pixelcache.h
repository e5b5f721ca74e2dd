#pragma once
// The converter's pixel cache on disk. ImageMagick keeps a large picture's pixels in a temporary file
// ("magick-" and a random name) once they exceed its memory limits; lower limits in its environment (it takes
// the lowest of those and the policy's) put a small picture's pixels there too, so that a test need not cut one
// of hundreds of megabytes.

#include <QProcessEnvironment>
#include <QString>

namespace tessarine::test {

// Lowers the converter's memory limits in `environment`, the environment of a program that runs it.
void forcePixelCacheOnDisk(QProcessEnvironment& environment);
// True when this program's environment holds such lowered limits.
bool pixelCacheForced();
// True when a converter's pixel cache lies in one of the private folders inside `temporaryFolder`.
bool pixelCacheOnDisk(const QString& temporaryFolder);

} // namespace tessarine::test

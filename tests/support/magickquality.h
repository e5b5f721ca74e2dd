#pragma once
// The installed ImageMagick, for tests that need it, and the JPEG quality it reads back from a file's
// quantisation tables, for checking the quality tiles were written at.

#include <QString>

namespace tessarine::test {

// 0 when the quality cannot be read.
int magickJpegQuality(const QString& path);

// The converter Tessarine finds installed when TESSARINE_CONVERTER names none; "" when there is none.
QString installedImageMagick();

} // namespace tessarine::test

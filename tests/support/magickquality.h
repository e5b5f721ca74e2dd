#pragma once
// The JPEG quality that the installed ImageMagick reads back from a file's quantisation tables, for checking
// the quality tiles were written at. 0 when it cannot be read.

#include <QString>

namespace tessarine::test {

int magickJpegQuality(const QString& path);

} // namespace tessarine::test

#pragma once
// Windows cursor files (.cur): the picture and the hot spot of the first cursor in the file.

#include <QCursor>
#include <QString>

namespace tessarine {

// Reads a cursor file into a cursor with the file's hot spot. Throws Failure (481 "Invalid picture") when the
// file is not a cursor file Tessarine can read, and Failure 53 when it is no regular file (a pipe, device or
// folder is never opened) or cannot be opened.
QCursor LoadCursorFile(const QString& path);

} // namespace tessarine

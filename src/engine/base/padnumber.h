#pragma once
// PadNumber: the running number of a tile name, and the tile name built with it.

#include <QString>
#include <QtGlobal>

namespace tessarine {

// The decimal text of number with "0" put in front until it is at least width characters wide; a wider text
// comes back unchanged (PadNumber(7, 4) is "0007", PadNumber(12345, 4) is "12345").
QString PadNumber(qint64 number, int width);

// The path of a picture's tile: folder, "/", base name, "_", the number padded to four digits, ".jpg", with
// doubled separators collapsed (so a folder given with a trailing "/" gives one "/").
QString TileFileName(const QString& folder, const QString& baseName, qint64 number);

} // namespace tessarine

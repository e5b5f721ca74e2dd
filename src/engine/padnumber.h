#pragma once
// PadNumber: the running number of a tile name.

#include <QString>
#include <QtGlobal>

namespace tessarine {

// The decimal text of number with "0" put in front until it is at least width characters wide; a wider text
// comes back unchanged (PadNumber(7, 4) is "0007", PadNumber(12345, 4) is "12345").
QString PadNumber(qint64 number, int width);

} // namespace tessarine

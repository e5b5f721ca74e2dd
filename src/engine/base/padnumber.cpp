/*
 * Zero-pads running numbers and joins a folder, a base name and a padded number into a tile path.
 */
#include "engine/base/padnumber.h"

#include "services/pathhelpers.h"

namespace tessarine {

QString PadNumber(qint64 number, int width)
{
    QString text = QString::number(number);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

QString TileFileName(const QString& folder, const QString& baseName, qint64 number)
{
    // Adding kSeparator before collapsing is what leaves one separator when folder already ends
    // with one.
    return CollapseBackslashes(folder + kSeparator + baseName + QLatin1Char('_') + PadNumber(number, 4) +
                               QStringLiteral(".jpg"));
}

} // namespace tessarine

/*
 * Left-pads a number's decimal text with zeros to a minimum width.
 */
#include "engine/padnumber.h"

namespace tessarine {

QString PadNumber(qint64 number, int width)
{
    QString text = QString::number(number);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

} // namespace tessarine

#pragma once
// Path texts. Pure functions of their text: the separator is a parameter, '/' on this platform, so the same
// rules can be checked with '\\' as well.

#include <QString>

namespace tessarine {

constexpr QChar kSeparator = QLatin1Char('/');

// Everything after the last separator; the whole path when it has none.
QString GetFileName(const QString& path, QChar separator = kSeparator);
// Everything up to and including the last separator; "" when there is none.
QString GetFolderPath(const QString& path, QChar separator = kSeparator);
// Doubled separators collapsed in one left-to-right pass (three become two). A leading run of separators
// becomes exactly two with '\\' (network paths) and exactly one with '/'.
QString CollapseBackslashes(const QString& path, QChar separator = kSeparator);
// The file name up to its first dot ("my.trip.jpg" gives "my", ".jpg" gives "").
QString BaseNameOf(const QString& path, QChar separator = kSeparator);

} // namespace tessarine

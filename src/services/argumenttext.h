#pragma once
// What the command-line programs (tessarine-split, tessarine-join) say about their arguments, in one place: whole
// numbers in a range, folders that must exist and be writable, and Qt's parser errors worded as their lines.

#include <QString>

#include <optional>

namespace tessarine {

// A whole decimal number within low..high, or nothing.
std::optional<int> WholeNumberIn(const QString& text, int low, int high);
// "" when folder exists and can be written; otherwise what is wrong, naming it as `what`.
QString FolderProblem(const QString& folder, const QString& what);
// Qt's parser says "Unknown option 'x'."; a line of these programs says it in lower case without the full stop.
QString AsArgumentLine(QString text);

} // namespace tessarine

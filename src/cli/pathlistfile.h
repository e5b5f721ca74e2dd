#pragma once
// The paths of a --from list: one a line, or separated by NUL characters (as find -print0 and xargs -0 write
// them), so that a batch of any size, and names with blanks or line breaks, reach tessarine-split whole.

#include <QString>
#include <QStringList>

namespace tessarine {

class PathListFile {
public:
    // Reads the list in `source` ("-" for standard input). Lines may end in "\r\n"; empty entries are skipped.
    // On failure returns nothing and sets error to one line naming the list ("--from FILE: why").
    static QStringList read(const QString& source, bool nulSeparated, QString& error);
};

} // namespace tessarine

/*
 * Reads a whole --from list into memory at once, from a file or from standard input, and splits it
 * into paths. Any failure returns an empty list and sets one error line that starts with the
 * list's name.
 */
#include "cli/pathlistfile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace tessarine {

namespace {

// The paths in the list's bytes, decoded as file names.
QStringList pathsIn(const QByteArray& bytes, bool nulSeparated)
{
    QStringList paths;
    for (QByteArray entry : bytes.split(nulSeparated ? '\0' : '\n')) {
        // "\r" is dropped only in line mode; NUL mode keeps every byte, so a name that really ends
        // in "\r" survives.
        if (!nulSeparated && entry.endsWith('\r'))
            entry.chop(1);
        if (!entry.isEmpty())
            paths << QFile::decodeName(entry);
    }
    return paths;
}

} // namespace

QStringList PathListFile::read(const QString& source, bool nulSeparated, QString& error)
{
    const QString named = QStringLiteral("--from ") + source + QStringLiteral(": ");
    QFile file(source);
    if (source == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            error = named + file.errorString();
            return {};
        }
    } else if (QFileInfo(source).isDir()) {
        error = named + QStringLiteral("is a folder, not a list of paths");
        return {};
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = named + file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it managed to read, so a read error shows only in the file's error
    // afterwards.
    if (file.error() != QFileDevice::NoError) {
        error = named + file.errorString();
        return {};
    }
    return pathsIn(bytes, nulSeparated);
}

} // namespace tessarine

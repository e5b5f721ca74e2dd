#include "services/pathhelpers.h"

namespace tessarine {

QString GetFileName(const QString& path, QChar separator)
{
    const qsizetype last = path.lastIndexOf(separator);
    return last < 0 ? path : path.mid(last + 1);
}

QString GetFolderPath(const QString& path, QChar separator)
{
    const qsizetype last = path.lastIndexOf(separator);
    return last < 0 ? QString() : path.left(last + 1);
}

namespace {

// One left-to-right pass over non-overlapping doubled separators: three in a row become two, four become two.
QString collapseDoubles(const QString& text, QChar separator)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return out;
}

} // namespace

QString CollapseBackslashes(const QString& path, QChar separator)
{
    if (path.isEmpty() || path.front() != separator)
        return collapseDoubles(path, separator);
    qsizetype rest = 1;
    while (rest < path.size() && path[rest] == separator)
        ++rest;
    // Windows keeps two for network paths; POSIX paths have one root.
    const QString lead = separator == QLatin1Char('\\') ? QString(2, separator) : QString(separator);
    return lead + collapseDoubles(path.mid(rest), separator);
}

QString BaseNameOf(const QString& path, QChar separator)
{
    const QString name = GetFileName(path, separator);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace tessarine

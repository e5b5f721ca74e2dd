/*
 * Builds the join's failures as CutFailure values. Each carries one line of text that is both its
 * message and its detail. Tile failures differ only in wording. OutputFailure names the output
 * path. Any system error number is kept alongside, and it chooses the wording in TileMissing.
 */
#include "engine/join/joinfailures.h"

#include <cerrno>
#include <cstring>

namespace tessarine {

namespace {

// Every join failure shares FailureNumber::InvalidCall and Cause::Tile, so callers tell them apart
// only by text.
CutFailure tileFailure(const QString& line, int systemError = 0)
{
    return CutFailure(FailureNumber::InvalidCall, line, CutFailure::Cause::Tile, line, -1, systemError);
}

} // namespace

CutFailure TileMissing(const QString& file, int systemError)
{
    // Only a missing file or a path component that is not a folder counts as missing. Any other
    // error is reported with the system's text.
    if (systemError == ENOENT || systemError == ENOTDIR)
        return tileFailure(QStringLiteral("tile ") + file + QStringLiteral(" is missing"), systemError);
    // Zero means the path opened but is not a regular file, as when a folder stands where the tile
    // should be.
    const QString why = systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                         : QStringLiteral("not a regular file");
    return tileFailure(QStringLiteral("tile ") + file + QStringLiteral(" cannot be read: ") + why, systemError);
}

CutFailure TileDamaged(const QString& file, const QString& detail)
{
    return tileFailure(QStringLiteral("tile ") + file + QStringLiteral(" is damaged: ") + detail);
}

CutFailure TileOfWrongSize(const QString& file, QSize found, QSize expected)
{
    // For example "tile a.jpg is 256 x 200 pixels, not 256 x 256 as the manifest says".
    return tileFailure(QStringLiteral("tile %1 is %2 x %3 pixels, not %4 x %5 as the manifest says")
                           .arg(file)
                           .arg(found.width())
                           .arg(found.height())
                           .arg(expected.width())
                           .arg(expected.height()));
}

CutFailure TileUnlike(const QString& file, const QString& what)
{
    return tileFailure(QStringLiteral("tile ") + file + QLatin1Char(' ') + what);
}

CutFailure OutputFailure(const QString& output, const QString& reason, int systemError)
{
    const QString line = QStringLiteral("cannot write ") + output + QStringLiteral(": ") + reason;
    return CutFailure(FailureNumber::InvalidCall, line, CutFailure::Cause::Tile, line, -1, systemError);
}

} // namespace tessarine

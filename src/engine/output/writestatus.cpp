/*
 * Maps errno values to the status numbers shown for a failed tile write, and builds the
 * path-worded tile failure.
 */
#include "engine/output/writestatus.h"

#include <cerrno>
#include <cstring>

namespace tessarine {

int writeStatusForErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return WriteStatus::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return WriteStatus::AccessDenied;
    case ENOMEM:
        return WriteStatus::OutOfMemory;
    default:
        // Any other errno, such as ENOSPC or EIO, becomes Win32Error (7).
        return WriteStatus::Win32Error;
    }
}

CutFailure fileWriteFailure(int cell, const QString& path, int err)
{
    const Failure failure = Failure::fromErrno(err, QStringLiteral("Cannot write ") + path);
    // strerror's text travels separately from fromErrno's description, along with the cell and
    // errno.
    return CutFailure(failure.number(), failure.description(), CutFailure::Cause::Tile,
                      QString::fromLocal8Bit(std::strerror(err)), cell, err);
}

} // namespace tessarine

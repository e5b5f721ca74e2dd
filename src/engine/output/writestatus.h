#pragma once
// The status of a tile write: what the window shows after "Cannot save the image. GDI+ Error:" when a tile cannot
// be written, and the errno that caused it, for the command line's own message.

#include "engine/base/cutfailure.h"
#include "services/failure.h"

namespace tessarine {

// Status numbers of a failed write.
namespace WriteStatus {
constexpr int Ok = 0;
constexpr int GenericError = 1;      // the encoder failed
constexpr int InvalidParameter = 2;  // an empty picture (no pixels)
constexpr int OutOfMemory = 3;
constexpr int Win32Error = 7;        // the file could not be written (disk full, I/O error)
constexpr int FileNotFound = 10;     // the target folder does not exist
constexpr int AccessDenied = 12;     // the target folder or file cannot be written
} // namespace WriteStatus

// The status for an errno value of a file operation.
int writeStatusForErrno(int err);

// The failure of a staged file that cannot be written, worded with its path: Failure::fromErrno's number and
// "Cannot write <path>: <reason>", as a CutFailure with Cause::Tile, the cell (-1: not known) and the errno.
CutFailure fileWriteFailure(int cell, const QString& path, int err);

} // namespace tessarine

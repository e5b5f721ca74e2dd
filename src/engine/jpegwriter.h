#pragma once
// SavePictureAsJPG (module SaveAsJPG): writes one picture as a JPEG file at an explicit quality.

#include "services/failure.h"

#include <QImage>
#include <QString>

namespace tessarine {

// Status numbers of a failed write, shown after "Cannot save the image. GDI+ Error:".
namespace WriteStatus {
constexpr int Ok = 0;
constexpr int GenericError = 1;      // the encoder failed
constexpr int InvalidParameter = 2;  // an empty picture (no pixels)
constexpr int OutOfMemory = 3;
constexpr int Win32Error = 7;        // the file could not be written (disk full, I/O error)
constexpr int FileNotFound = 10;     // the target folder does not exist
constexpr int AccessDenied = 12;     // the target folder or file cannot be written
} // namespace WriteStatus

// The failure of a write with that status: number 5, "Cannot save the image. GDI+ Error:" and the status.
Failure writeFailure(int status);
// The status for an errno value of a file operation.
int writeStatusForErrno(int err);

// Writes the picture at quality (0..255 is accepted; the encoder uses 1..100, larger values as 100). The file is
// written in a private staging folder inside the target folder (see StagingFolders) and renamed when complete,
// replacing an existing file of that name; nothing is left behind when the write fails. A missing target folder
// fails: the staging folder, removed again, is the only folder it makes.
// Throws Failure 6 (Overflow) for a quality outside 0..255, and Failure 5 "Cannot save the image. GDI+ Error:<n>"
// for every failed write.
void SavePictureAsJPG(const QImage& cell, const QString& path, int quality);

} // namespace tessarine

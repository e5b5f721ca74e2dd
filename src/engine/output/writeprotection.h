#pragma once
// The rule for a tile whose name is already taken: the file of that name is replaced by the new tile, unless the
// user cannot write it. A write-protected file stays as it is, as any program keeps a file the user has protected,
// and the picture fails as a tile that cannot be written: CutFailure::tileWrite(cell, WriteStatus::AccessDenied,
// EACCES), "Cannot save the image. GDI+ Error:12". Every way of writing tiles applies it as soon as it knows a
// tile's name, before anything of the tile is written: the re-encoding cutter and SavePictureAsJPG (TileFile), the
// lossless cutter (when it names its tiles) and the converter (before its tiles are moved into place). Whether the
// user can write a file is the system's answer (access(2)): the superuser can write any file of a writable file
// system.

#include <QByteArray>
#include <QString>

namespace tessarine {

// True when a file (native path) exists and the user cannot write it.
bool isWriteProtected(const QByteArray& path);
// Throws CutFailure::tileWrite(cell, WriteStatus::AccessDenied, EACCES) when tilePath names a write-protected file.
void refuseWriteProtected(const QString& tilePath, int cell);

} // namespace tessarine

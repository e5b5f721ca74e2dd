#pragma once
// SavePictureAsJPG (module SaveAsJPG): writes one picture as a JPEG file at an explicit quality.

#include "engine/output/writestatus.h"

#include <QImage>
#include <QString>

namespace tessarine {

// Writes the picture at quality (0..255 is accepted; the encoder uses 1..100, larger values as 100). The file is
// written in a private staging folder inside the target folder (see StagingFolders) and renamed when complete,
// replacing an existing file of that name unless the user cannot write it (see writeprotection.h); nothing is
// left behind when the write fails. A missing target folder fails: the staging folder, removed again, is the only
// folder it makes.
// Throws CutFailure: 6 (Overflow) for a quality outside 0..255, and 5 "Cannot save the image. GDI+ Error:<n>"
// (CutFailure::tileWrite, no cell) for every failed write.
void SavePictureAsJPG(const QImage& cell, const QString& path, int quality);

} // namespace tessarine

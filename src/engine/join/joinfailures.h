#pragma once
// The failures of a join, each a CutFailure whose description is the one line tessarine-join prints: a tile is
// named as the manifest gives it.

#include "engine/base/cutfailure.h"

#include <QSize>
#include <QString>

namespace tessarine {

// "tile <file> is missing" (or cannot be opened, with the system's reason).
CutFailure TileMissing(const QString& file, int systemError);
// "tile <file> is damaged: <libjpeg's message>".
CutFailure TileDamaged(const QString& file, const QString& detail);
// "tile <file> is <w> x <h> pixels, not <w> x <h> as the manifest says".
CutFailure TileOfWrongSize(const QString& file, QSize found, QSize expected);
// "tile <file> <what>": a tile that does not go with the others.
CutFailure TileUnlike(const QString& file, const QString& what);
// "cannot write <output>: <reason>".
CutFailure OutputFailure(const QString& output, const QString& reason, int systemError = 0);

} // namespace tessarine

#pragma once
// LoadPicture (module LoadPics): loads a picture file into a holder.

#include "engine/base/cutfailure.h"
#include "engine/picture/pictureholder.h"

#include <QSize>
#include <QString>

namespace tessarine {

// Loads the picture at `path` into the holder. Empties the holder first, so a failed load never leaves the previous
// picture in place. A JPEG (recognised by its content, not its name) is checked by reading its header only; PNG,
// BMP and GIF are decoded by Qt's image readers. Shows nothing: throws CutFailure when the holder does not hold
// the picture afterwards, CutFailure::tooBig(path) ("Picture <path> is too big.") when it is too large to hold,
// CutFailure::unreadable(path, why) for any other failure (missing file, not a picture, damaged header).
void LoadPicture(PictureHolder& holder, const QString& path);

// LoadPicture for a caller that only needs to know whether the picture loaded: never throws; true when the holder
// holds the picture afterwards.
bool LoadPictureInto(PictureHolder& holder, const QString& path);

// Never throws. The size of the picture at `path` as it would be loaded (turned as displayed), read from its header
// where the format tells it there (a JPEG as LoadPictureInto holds it; another format without decoding its
// pixels, so a picture damaged past its header still has a size), else by loading it whole. Invalid when it cannot
// be read.
QSize ReadDisplayedSize(const QString& path);

} // namespace tessarine

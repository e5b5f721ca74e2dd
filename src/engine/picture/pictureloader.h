#pragma once
// LoadPictureInto (module LoadPics): loads a picture file into a holder.

#include "engine/picture/pictureholder.h"
#include "services/dialogs.h"

#include <QSize>
#include <QString>

namespace tessarine {

// Never throws. Empties the holder first, so a failed load never leaves the previous picture in place.
// A JPEG (recognised by its content, not its name) is checked by reading its header only; PNG, BMP and GIF are
// decoded by Qt's image readers. Returns true when the holder holds the picture afterwards.
// When the picture is too large to hold and showTooBig is true, shows the plain message
// "Picture <path> is too big." through dialogs (when dialogs is not null). Any other failure (missing file, not a
// picture, damaged header) shows nothing and answers false.
bool LoadPictureInto(PictureHolder& holder, const QString& path, bool showTooBig, Dialogs* dialogs);

// Never throws. The size of the picture at `path` as it would be loaded (turned as displayed), read from its header
// where the format tells it there (a JPEG as LoadPictureInto holds it; another format without decoding its
// pixels, so a picture damaged past its header still has a size), else by loading it whole. Invalid when it cannot
// be read.
QSize ReadDisplayedSize(const QString& path);

} // namespace tessarine

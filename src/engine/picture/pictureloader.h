#pragma once
// LoadPictureInto (module LoadPics): loads a picture file into a holder.

#include "engine/picture/pictureholder.h"
#include "services/dialogs.h"

#include <QString>

namespace tessarine {

// Never throws. Empties the holder first, so a failed load never leaves the previous picture in place.
// A JPEG (recognised by its content, not its name) is checked by reading its header only; PNG, BMP and GIF are
// decoded by Qt's image readers. Returns true when the holder holds the picture afterwards.
// When the picture is too large to hold and showTooBig is true, shows the plain message
// "Picture <path> is too big." through dialogs (when dialogs is not null). Any other failure (missing file, not a
// picture, damaged header) shows nothing and answers false.
bool LoadPictureInto(PictureHolder& holder, const QString& path, bool showTooBig, Dialogs* dialogs);

} // namespace tessarine

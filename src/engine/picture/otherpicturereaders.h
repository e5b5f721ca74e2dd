#pragma once
// Which reader of other formats (see otherpicture.h) this program uses.

#include "engine/picture/otherpicture.h"

namespace tessarine {

// The reader set with UseOtherPictureReader, else the module's: on the first call, the module is loaded from its
// place beside the running program (libtessarine-otherformats.so in TESSARINE_MODULE_FOLDER, relative to the
// program's own folder). Null, with one warning on the standard error, when it cannot be loaded. Thread-safe.
const OtherPictureReader* FindOtherPictureReader();

// Makes `reader` the one FindOtherPictureReader answers (the window, which links Qt's GUI library anyway). Call it
// before any picture is loaded; `reader` must outlive every use.
void UseOtherPictureReader(const OtherPictureReader* reader);

} // namespace tessarine

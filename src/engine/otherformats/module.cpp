// The entry point of libtessarine-otherformats.so, the module the command-line programs load to read pictures
// other than JPEG (see engine/picture/otherpicture.h).

#include "engine/otherformats/qtpicturereader.h"

extern "C" __attribute__((visibility("default"))) const tessarine::OtherPictureReader*
tessarine_other_picture_reader_v2()
{
    return &tessarine::QtPictureReader::instance();
}

#pragma once
// The EXIF orientation tag of a JPEG and what it means for the displayed picture.

#include <QByteArray>

#include <cstddef>

namespace tessarine {

// The orientation (1..8) in the content of an APP1 marker ("Exif\0\0" and a TIFF block). 1 when the block is not
// EXIF, holds no orientation, holds a value outside 1..8, or is damaged; never reads outside data..data+length.
int ExifOrientation(const unsigned char* data, std::size_t length);

// Orientations 5..8 turn the picture by a quarter: displayed width is the stored height.
constexpr bool OrientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Orientations whose displayed rows come in the stored order (1 as stored, 2 mirrored left to right).
constexpr bool OrientationKeepsRowOrder(int orientation)
{
    return orientation == 1 || orientation == 2;
}

// An APP1 body that holds nothing but the orientation (EXIF, big-endian TIFF, one IFD entry): what lossless tiles
// and joins carry so that they are shown as the source was.
QByteArray OrientationExifBlock(int orientation);

// The stored pixel shown at displayed (dx, dy), for a stored picture of storedWidth x storedHeight.
void StoredPixelOf(int orientation, int dx, int dy, int storedWidth, int storedHeight, int& sx, int& sy);

} // namespace tessarine

#pragma once
// A lossless tile as it lies in the stored picture (before the EXIF orientation): a rectangle on the block grid,
// whose right and bottom edges may be the picture's own.

namespace tessarine {

struct StoredTile {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int bottom() const { return y + height; } // the first stored row below the tile
};

} // namespace tessarine

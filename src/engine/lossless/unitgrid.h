#pragma once
// A picture's grid of coding units. One component is coded block by block whatever its sampling factors say;
// several in units of the largest factors.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace tessarine {

struct UnitGrid {
    int pictureWidth = 0; // pixels
    int pictureHeight = 0;
    int width = 8; // of a unit, in pixels
    int height = 8;
    std::uint64_t across = 0;
    std::uint64_t rows = 0;
    std::uint64_t blocks = 0; // in all units

    static UnitGrid of(const jpeg_decompress_struct& cinfo);
};

} // namespace tessarine

#pragma once
// The blocks of one coding unit of a lossless join, as the joiners lay them out in memory: for each component in
// frame order its h x v blocks (rows top to bottom, left to right in each), one unit after another along a row
// of units. A picture of one component is coded block by block: its unit is one 8 x 8 block whatever sampling
// its frame names.

#include "engine/jpeg/scancomponents.h"

#include <cstdint>

namespace tessarine {

// One block's 64 coefficients in zigzag order (the order of the coded data).
using ZigzagBlock = std::int16_t[64];

struct UnitShape {
    int components = 0;
    int h[MAX_COMPONENTS] = {};      // blocks across of each component in a unit
    int v[MAX_COMPONENTS] = {};      // and down
    int offset[MAX_COMPONENTS] = {}; // of its first block in the unit
    int blocks = 0;                  // in a unit
    int width = 8;                   // of a unit, in pixels
    int height = 8;

    static UnitShape of(const ScanComponents& components);
    // Units of a picture (or tile) w pixels wide, h high.
    int unitsAcross(int pixels) const { return (pixels + width - 1) / width; }
    int unitsDown(int pixels) const { return (pixels + height - 1) / height; }
};

} // namespace tessarine

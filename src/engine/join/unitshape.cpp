/*
 * Lays out one unit's blocks: each component's h x v blocks follow the earlier ones, and the
 * largest sampling sizes the unit.
 */
#include "engine/join/unitshape.h"

#include <algorithm>

namespace tessarine {

UnitShape UnitShape::of(const ScanComponents& components)
{
    UnitShape shape;
    shape.components = components.count;
    int hMax = 1;
    int vMax = 1;
    for (int c = 0; c < components.count; ++c) {
        const bool alone = components.count == 1;
        shape.h[c] = alone ? 1 : components.frame[c].hSampling;
        shape.v[c] = alone ? 1 : components.frame[c].vSampling;
        shape.offset[c] = shape.blocks;
        shape.blocks += shape.h[c] * shape.v[c];
        hMax = std::max(hMax, shape.h[c]);
        vMax = std::max(vMax, shape.v[c]);
    }
    // For components sampled 2x2, 1x1 and 1x1, the offsets are 0, 4 and 5, there are 6 blocks, and
    // the unit is 16 x 16 pixels.
    shape.width = 8 * hMax;
    shape.height = 8 * vMax;
    return shape;
}

} // namespace tessarine

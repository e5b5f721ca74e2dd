/*
 * Derives the coding-unit grid from libjpeg's decompression header. A unit is 8 pixels per largest
 * sampling factor, or 8 for one component; unit counts are ceilings; blocks adds up each
 * component's h×v per unit.
 */
#include "engine/lossless/unitgrid.h"

namespace tessarine {

UnitGrid UnitGrid::of(const jpeg_decompress_struct& cinfo)
{
    UnitGrid g;
    g.pictureWidth = int(cinfo.image_width);
    g.pictureHeight = int(cinfo.image_height);
    const bool single = cinfo.num_components == 1;
    g.width = single ? 8 : cinfo.max_h_samp_factor * 8;
    g.height = single ? 8 : cinfo.max_v_samp_factor * 8;
    // Ceiling division in 64 bits: a 600-pixel width with 16-pixel units gives 38 units across.
    g.across = (std::uint64_t(cinfo.image_width) + std::uint64_t(g.width) - 1) / std::uint64_t(g.width);
    g.rows = (std::uint64_t(cinfo.image_height) + std::uint64_t(g.height) - 1) / std::uint64_t(g.height);
    for (int c = 0; c < cinfo.num_components; ++c)
        g.blocks += g.across * g.rows *
                    (single ? 1 : std::uint64_t(cinfo.comp_info[c].h_samp_factor * cinfo.comp_info[c].v_samp_factor));
    return g;
}

} // namespace tessarine

/*
 * Copies libjpeg's frame components, and those of the scan read last, into fixed arrays. valid()
 * then checks that one scan names every frame component, with usable table slots.
 */
#include "engine/jpeg/scancomponents.h"

#include <algorithm>

namespace tessarine {

ScanComponents ScanComponents::of(const jpeg_decompress_struct& cinfo)
{
    ScanComponents s;
    // A count outside 1..MAX_COMPONENTS or a missing comp_info gives count 0, which valid()
    // rejects.
    if (cinfo.num_components < 1 || cinfo.num_components > MAX_COMPONENTS || !cinfo.comp_info)
        return s;
    s.count = cinfo.num_components;
    for (int c = 0; c < s.count; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        s.frame[c] = Frame{comp.component_id, comp.h_samp_factor, comp.v_samp_factor, comp.quant_tbl_no};
    }
    s.inScan = std::clamp(cinfo.comps_in_scan, 0, MAX_COMPS_IN_SCAN);
    for (int i = 0; i < s.inScan; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        // A null scan entry becomes -1s, which valid() rejects.
        s.scan[i] = comp ? Scan{comp->component_index, comp->dc_tbl_no, comp->ac_tbl_no} : Scan{-1, -1, -1};
    }
    return s;
}

bool ScanComponents::valid() const
{
    // The copier reads one scan that holds every component.
    if (count < 1 || count > MAX_COMPS_IN_SCAN || inScan != count)
        return false;
    bool named[MAX_COMPS_IN_SCAN] = {};
    for (int i = 0; i < count; ++i) {
        const Frame& f = frame[i];
        if (f.hSampling < 1 || f.hSampling > MAX_SAMP_FACTOR || f.vSampling < 1 || f.vSampling > MAX_SAMP_FACTOR ||
            f.quantSlot < 0 || f.quantSlot >= NUM_QUANT_TBLS || f.id < 0 || f.id > 255)
            return false;
        const Scan& c = scan[i];
        // named[] makes this a permutation check, since inScan equals count. Three components
        // listed as 2, 0, 1 pass, but 0, 0, 1 fail at the second 0.
        if (c.frameIndex < 0 || c.frameIndex >= count || named[c.frameIndex] || c.dcSlot < 0 ||
            c.dcSlot >= NUM_HUFF_TBLS || c.acSlot < 0 || c.acSlot >= NUM_HUFF_TBLS)
            return false;
        named[c.frameIndex] = true;
    }
    return true;
}

} // namespace tessarine

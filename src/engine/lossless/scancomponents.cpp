/*
 * Gathers a scan's components from libjpeg's header into two lists: frame entries by component
 * index (id, sampling, quantisation slot) and scan entries in scan order (frame index, DC and AC
 * Huffman slots). of() fills them only when the scan names as many components as the frame;
 * valid() then checks each value against libjpeg's ranges and that no frame index is named twice.
 */
#include "engine/lossless/scancomponents.h"

namespace tessarine {

ScanComponents ScanComponents::of(const jpeg_decompress_struct& cinfo)
{
    ScanComponents s;
    // A scan that does not name every component once is no scan the copier takes (valid() is false then).
    const bool whole = cinfo.num_components >= 1 && cinfo.num_components <= MAX_COMPS_IN_SCAN &&
                       cinfo.comps_in_scan == cinfo.num_components && cinfo.comp_info;
    // A count of 0 leaves both lists unfilled, and valid() then refuses at once.
    s.count = whole ? cinfo.num_components : 0;
    for (int c = 0; c < s.count; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        s.frame[c] = Frame{comp.component_id, comp.h_samp_factor, comp.v_samp_factor, comp.quant_tbl_no};
    }
    for (int i = 0; i < s.count; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        // A null entry gets -1 slots, which valid() refuses.
        s.scan[i] = comp ? Scan{comp->component_index, comp->dc_tbl_no, comp->ac_tbl_no} : Scan{-1, -1, -1};
    }
    return s;
}

bool ScanComponents::valid() const
{
    if (count < 1 || count > MAX_COMPS_IN_SCAN)
        return false;
    // Two scan entries that both name frame index 0 make the second fail here.
    bool named[MAX_COMPS_IN_SCAN] = {};
    for (int i = 0; i < count; ++i) {
        const Frame& f = frame[i];
        if (f.hSampling < 1 || f.hSampling > MAX_SAMP_FACTOR || f.vSampling < 1 || f.vSampling > MAX_SAMP_FACTOR ||
            f.quantSlot < 0 || f.quantSlot >= NUM_QUANT_TBLS || f.id < 0 || f.id > 255)
            return false;
        const Scan& c = scan[i];
        if (c.frameIndex < 0 || c.frameIndex >= count || named[c.frameIndex] || c.dcSlot < 0 ||
            c.dcSlot >= NUM_HUFF_TBLS || c.acSlot < 0 || c.acSlot >= NUM_HUFF_TBLS)
            return false;
        named[c.frameIndex] = true;
    }
    return true;
}

} // namespace tessarine

#include "engine/lossless/scancomponents.h"

namespace tessarine {

ScanComponents ScanComponents::of(const jpeg_decompress_struct& cinfo)
{
    ScanComponents s;
    s.count = cinfo.num_components;
    for (int c = 0; c < s.count; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        s.frame[c] = Frame{comp.component_id, comp.h_samp_factor, comp.v_samp_factor, comp.quant_tbl_no};
    }
    for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPONENTS; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        s.scan[i] = Scan{comp->component_index, comp->dc_tbl_no, comp->ac_tbl_no};
    }
    return s;
}

} // namespace tessarine

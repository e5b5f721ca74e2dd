/*
 * The constructor copies every slot's tables from libjpeg's header state, and build() then makes
 * decoders and DC encoders only for the slots the scan's components name.
 */
#include "engine/jpeg/huffmantables.h"

namespace tessarine {

HuffmanTables::HuffmanTables(const jpeg_decompress_struct& cinfo)
{
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
        m_dcTables[t] = HuffmanTable::of(cinfo.dc_huff_tbl_ptrs[t]);
        m_acTables[t] = HuffmanTable::of(cinfo.ac_huff_tbl_ptrs[t]);
    }
}

bool HuffmanTables::build(const ScanComponents& components)
{
    for (int i = 0; i < components.count; ++i) {
        const int dc = components.scan[i].dcSlot;
        const int ac = components.scan[i].acSlot;
        // The first refused table ends the build; decoders made before it stay built.
        if (!m_dcDecoders[dc].build(m_dcTables[dc], true) || !m_acDecoders[ac].build(m_acTables[ac], false))
            return false;
        // The DC encoder is made only once both of the component's tables pass.
        m_dcEncoders[dc].build(m_dcTables[dc]);
    }
    return true;
}

} // namespace tessarine

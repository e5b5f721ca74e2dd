#include "engine/jpeg/deferredidct.h"

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs
#include <jpegint.h>

#include <cstring>
#include <utility>

namespace tessarine {

static_assert(sizeof(JSAMPLE) == 1 && sizeof(JCOEF) == sizeof(short) && sizeof(JDIMENSION) == sizeof(unsigned));
static_assert(MAX_COMPONENTS >= 4);

struct DeferredIdct::Recorder {
    // Stands in for libjpeg's transform of every component: keeps the block and where it goes.
    static void record(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR block, JSAMPARRAY output,
                       JDIMENSION column)
    {
        Blocks::Block& kept = static_cast<DeferredIdct*>(cinfo->client_data)->m_recording.m_blocks.emplace_back();
        kept.output = output;
        kept.column = column;
        kept.component = component->component_index;
        std::memcpy(kept.coefficients, block, sizeof kept.coefficients);
    }
};

bool DeferredIdct::attach(j_decompress_ptr cinfo)
{
    if (cinfo->progressive_mode || cinfo->arith_code || jpeg_has_multiple_scans(cinfo) || !cinfo->raw_data_out ||
        cinfo->num_components > 4 || cinfo->comps_in_scan != cinfo->num_components || cinfo->idct == nullptr)
        return false;
    for (int c = 0; c < cinfo->num_components; ++c) {
        if (cinfo->comp_info[c].component_index != c || cinfo->idct->inverse_DCT[c] == nullptr)
            return false;
    }
    for (int c = 0; c < cinfo->num_components; ++c) {
        m_methods[c] = reinterpret_cast<Method>(cinfo->idct->inverse_DCT[c]);
        cinfo->idct->inverse_DCT[c] = &Recorder::record;
    }
    cinfo->client_data = this;
    m_cinfo = cinfo;
    m_blocksPerRow = std::size_t(cinfo->MCUs_per_row) * std::size_t(cinfo->blocks_in_MCU);
    reserveRow();
    return true;
}

// Room for a row of MCUs, so that the blocks of a wide picture are not held in vectors grown to twice their size.
void DeferredIdct::reserveRow()
{
    m_recording.m_blocks.reserve(m_blocksPerRow);
}

void DeferredIdct::takeInto(Blocks& blocks)
{
    blocks.clear();
    std::swap(blocks.m_blocks, m_recording.m_blocks);
    blocks.m_owner = this;
    reserveRow();
}

void DeferredIdct::Blocks::transform() const
{
    if (m_blocks.empty())
        return;
    j_decompress_ptr cinfo = m_owner->m_cinfo;
    for (const Block& block : m_blocks) {
        const auto method = reinterpret_cast<inverse_DCT_method_ptr>(m_owner->m_methods[block.component]);
        // libjpeg's transforms take the block as writable; they only read it.
        method(cinfo, &cinfo->comp_info[block.component], const_cast<JCOEF*>(block.coefficients), block.output,
               block.column);
    }
}

void DeferredIdct::Blocks::clear()
{
    m_blocks.clear();
}

} // namespace tessarine

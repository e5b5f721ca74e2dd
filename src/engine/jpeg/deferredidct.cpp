#include "engine/jpeg/deferredidct.h"

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs
#if TESSARINE_LIBJPEG_INTERNALS
// The one place libjpeg's internal interface is used. CMake defines TESSARINE_LIBJPEG_INTERNALS only for a
// libjpeg-turbo whose layout of what is used here has been checked (cmake/LibjpegInternals.cmake).
#include <jpegint.h>
#endif

#include <cstring>
#include <type_traits>
#include <utility>

namespace tessarine {

#if TESSARINE_LIBJPEG_INTERNALS

static_assert(sizeof(JSAMPLE) == 1 && sizeof(JCOEF) == sizeof(short) && sizeof(JDIMENSION) == sizeof(unsigned));
static_assert(MAX_COMPONENTS >= 4);
// The layout the hand-over relies on: the transforms follow start_pass, one per component, each with the
// arguments Recorder::record takes.
static_assert(std::is_same_v<decltype(jpeg_inverse_dct::inverse_DCT), inverse_DCT_method_ptr[MAX_COMPONENTS]>);
static_assert(offsetof(jpeg_inverse_dct, inverse_DCT) == sizeof(void (*)(j_decompress_ptr)));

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

bool DeferredIdct::available()
{
    return true;
}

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

#else // built with libjpeg's public interface only: libjpeg transforms every block as it decodes

bool DeferredIdct::available()
{
    return false;
}

bool DeferredIdct::attach(j_decompress_ptr)
{
    return false;
}

void DeferredIdct::Blocks::transform() const
{
}

#endif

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

void DeferredIdct::Blocks::clear()
{
    m_blocks.clear();
}

} // namespace tessarine

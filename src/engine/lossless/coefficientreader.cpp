#include "engine/lossless/coefficientreader.h"

#include "engine/base/pulse.h"
#include "engine/jpeg/jpegheader.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/lossless/losslesssource.h"
#include "engine/lossless/twowriters.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tessarine {

namespace {

// The decompressor asks its memory manager for one coefficient array per component; this stand-in for that
// request (a memory-manager method an application may replace) keeps them, in component order.
jvirt_barray_ptr recordArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                             JDIMENSION rows, JDIMENSION maxAccess)
{
    auto* recorder = static_cast<CoefficientReader::Recorder*>(cinfo->client_data);
    jvirt_barray_ptr array = recorder->request(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
    if (recorder->count < MAX_COMPONENTS) {
        recorder->blocksPerRow[recorder->count] = blocksPerRow;
        recorder->rows[recorder->count] = rows;
        recorder->arrays[recorder->count++] = array;
    }
    return array;
}

// The coefficient arrays of a large picture are tens of megabytes that the reader touches once, page by page, and
// each first touch of a page costs a page fault on the reading thread. libjpeg keeps each array (held in memory) in
// one block, row after row: where the rows read so far show that, the blocks' ranges are handed to the other
// thread, which has the kernel fill in their pages ahead of the reader (MADV_POPULATE_WRITE leaves what is there
// as it is). Only a help: nothing is done where the layout is another.
struct MemoryRange {
    std::uintptr_t begin = 0;
    std::size_t length = 0;
};

// Throws CutFailure when libjpeg fails.
void arrayRanges(jpeg_decompress_struct* src, const CoefficientReader::Recorder* recorder,
                 std::vector<MemoryRange>* ranges)
{
    const auto common = reinterpret_cast<j_common_ptr>(src);
    for (int c = 0; c < recorder->count; ++c) {
        const JDIMENSION defined =
            std::min<JDIMENSION>(src->input_iMCU_row * JDIMENSION(src->comp_info[c].v_samp_factor), recorder->rows[c]);
        if (defined < 2)
            continue;
        const std::size_t rowBytes = std::size_t(recorder->blocksPerRow[c]) * sizeof(JBLOCK);
        const auto first =
            reinterpret_cast<std::uintptr_t>(AccessBlockRows(common, recorder->arrays[c], 0, 1, false)[0]);
        const auto last =
            reinterpret_cast<std::uintptr_t>(AccessBlockRows(common, recorder->arrays[c], defined - 1, 1, false)[0]);
        if (last == first + (defined - 1) * rowBytes)
            ranges->push_back({first, recorder->rows[c] * rowBytes});
    }
}

// Has the kernel fill in the pages of the ranges (a hint: failures are ignored).
void populate(const std::vector<MemoryRange>& ranges)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    for (const MemoryRange& r : ranges) {
        const std::uintptr_t begin = r.begin / page * page;
        const std::uintptr_t end = (r.begin + r.length + page - 1) / page * page;
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

// One step of reading the coefficients: 1 when all are read, 0 when libjpeg suspended after a chunk, -1 on
// failure (the error manager says why).
int readStep(jpeg_decompress_struct* cinfo)
{
    try {
        return ReadCoefficients(cinfo) != nullptr ? 1 : 0;
    } catch (const CutFailure&) {
        return -1;
    }
}

// Takes the pointers of the block rows of the first `iMCURows` rows of grid units (all rows when that is more).
// Throws CutFailure when libjpeg fails.
void publishRows(jpeg_decompress_struct* src, const jvirt_barray_ptr* arrays, JDIMENSION iMCURows, SourceRows* out)
{
    for (int c = 0; c < src->num_components; ++c) {
        const jpeg_component_info& comp = src->comp_info[c];
        const JDIMENSION height = comp.height_in_blocks;
        if (out->rows[c].size() != height)
            out->rows[c].resize(height);
        const JDIMENSION ready = std::min<JDIMENSION>(height, iMCURows * JDIMENSION(comp.v_samp_factor));
        for (JDIMENSION y = out->filled[c]; y < ready; ++y)
            out->rows[c][y] = AccessBlockRows(reinterpret_cast<j_common_ptr>(src), arrays[c], y, 1, false)[0];
        out->filled[c] = std::max(out->filled[c], ready);
    }
}

} // namespace

CoefficientReader::CoefficientReader(LosslessSource& source) : m_source(source)
{
    jpeg_decompress_struct& cinfo = source.cinfo();
    m_recorder.request = cinfo.mem->request_virt_barray;
    cinfo.mem->request_virt_barray = recordArray;
    cinfo.client_data = &m_recorder;
}

void CoefficientReader::read(Pulse& pulse, TwoWriters& writers)
{
    if (!m_done)
        readSteps(pulse, writers);
    if (m_done)
        publish(m_source.cinfo().total_iMCU_rows, true, writers);
}

void CoefficientReader::readSteps(Pulse& pulse, TwoWriters& writers)
{
    jpeg_decompress_struct& cinfo = m_source.cinfo();
    JpegSource& source = m_source.source();
    source.setPulse(&pulse);
    source.setSuspending(true);
    int step = 0;
    while ((step = readStep(&cinfo)) == 0) {
        if (writers.stopped())
            break;
        if (writers.hasHelper() && !m_rangesOffered && m_recorder.count == cinfo.num_components &&
            cinfo.input_iMCU_row >= 1 && !offerPagesOnce(writers)) {
            step = -1;
            break;
        }
        if (!cinfo.progressive_mode && cinfo.comps_in_scan == cinfo.num_components &&
            m_recorder.count == cinfo.num_components && !publish(cinfo.input_iMCU_row, false, writers))
            break;
    }
    source.setPulse(nullptr);
    source.setSuspending(false);
    if (step < 0)
        writers.fail(m_source.libjpegFailure());
    else if (step > 0 && !ScansComplete(m_source.decompressor()))
        writers.fail(LosslessSource::damaged(QStringLiteral("the picture's data ends before its last scans")));
    else if (step > 0)
        m_done = true;
}

bool CoefficientReader::offerPagesOnce(TwoWriters& writers)
{
    m_rangesOffered = true;
    std::vector<MemoryRange> found;
    try {
        arrayRanges(&m_source.cinfo(), &m_recorder, &found);
    } catch (const CutFailure&) {
        return false;
    }
    writers.offerIdleWork([ranges = std::move(found)] { populate(ranges); });
    return true;
}

bool CoefficientReader::publish(JDIMENSION iMCURows, bool all, TwoWriters& writers)
{
    jpeg_decompress_struct& cinfo = m_source.cinfo();
    try {
        publishRows(&cinfo, m_recorder.arrays, iMCURows, &m_rows);
    } catch (const CutFailure&) {
        writers.fail(m_source.libjpegFailure());
        return false;
    }
    writers.markRead(all ? INT_MAX : int(std::min<long long>(INT_MAX, (long long)(iMCURows) * cinfo.max_v_samp_factor * 8)));
    return true;
}

} // namespace tessarine

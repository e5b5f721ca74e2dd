#include "engine/picture/planerows.h"

#include "engine/base/cutfailure.h"
#include "engine/picture/samplekernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <jpeglib.h>

namespace tessarine {

bool PlaneRows::supports(const JpegHeader& h)
{
    if (h.width < 1 || h.height < 1)
        return false;
    if (h.components == 1)
        return true;
    if (h.components != 3 || h.hSampling[1] != 1 || h.vSampling[1] != 1 || h.hSampling[2] != 1 ||
        h.vSampling[2] != 1)
        return false;
    if (h.colorSpace == JCS_RGB)
        return h.hSampling[0] == 1 && h.vSampling[0] == 1;
    if (h.colorSpace != JCS_YCbCr)
        return false;
    const bool across = h.hSampling[0] == 1 || h.hSampling[0] == 2;
    // 1 x 2 chroma (4:4:0) has an upsampler of its own in the decoder, not copied here.
    return across && (h.vSampling[0] == 1 || (h.vSampling[0] == 2 && h.hSampling[0] == 2));
}

PlaneRows::PlaneRows(const PlaneSpill& spill) : m_spill(spill), m_header(spill.header())
{
    const JpegHeader& h = m_header;
    for (int c = 0; c < h.components; ++c) {
        m_hMax = std::max(m_hMax, h.hSampling[c]);
        m_vMax = std::max(m_vMax, h.vSampling[c]);
    }
    std::size_t offset = 0;
    for (int c = 0; c < h.components; ++c) {
        // libjpeg's downsampled sizes: the image's, scaled by the component's share, rounded up.
        m_compWidth[c] = (h.width * h.hSampling[c] + m_hMax - 1) / m_hMax;
        m_compHeight[c] = (h.height * h.vSampling[c] + m_vMax - 1) / m_vMax;
        m_offset[c] = offset;
        offset += std::size_t(h.vSampling[c]) * 8 * std::size_t(spill.planeWidth(c));
        m_upsampled[c].resize(2 * std::size_t(m_compWidth[c]) + 16);
    }
    m_columnSums.resize(std::size_t(m_compWidth[0]) + 2);
}

const unsigned char* PlaneRows::componentRow(int c, int r)
{
    r = std::clamp(r, 0, m_compHeight[c] - 1);
    const int rowsPerMcu = m_header.vSampling[c] * 8;
    const int index = r / rowsPerMcu;
    Slot& slot = m_slots[index % 3];
    if (slot.index != index) {
        slot.index = -1;
        if (!m_spill.read(index, slot.bytes))
            throw CutFailure::unreadable(QString(), QStringLiteral("The picture's planes cannot be read again."));
        slot.index = index;
    }
    return slot.bytes.data() + m_offset[c] + std::size_t(r % rowsPerMcu) * std::size_t(m_spill.planeWidth(c));
}

const unsigned char* PlaneRows::upsampled(int c, int y)
{
    const int h = m_header.hSampling[c];
    const int v = m_header.vSampling[c];
    if (h == m_hMax && v == m_vMax)
        return componentRow(c, y);
    unsigned char* out = m_upsampled[c].data();
    const int width = m_header.width;
    const int cw = m_compWidth[c];
    const int i = y * v / m_vMax;
    const unsigned char* row = componentRow(c, i);
    if (cw <= 2) {
        // The decoder's plain replication for chroma this narrow.
        for (int x = 0; x < width; ++x)
            out[x] = row[x * h / m_hMax];
        return out;
    }
    std::int16_t* sums = m_columnSums.data() + 1; // sums[-1] and sums[cw] repeat the edge columns
    if (v == m_vMax) {
        // 2 x 1: each output sample is 3/4 of the nearer chroma sample and 1/4 of the farther.
        kernels::ColumnSums(row, nullptr, cw, sums);
        kernels::Widen(sums, cw, 1, 2, 2, out);
    } else {
        // 2 x 2: first down (3/4 of this row, 1/4 of the row above for an upper output row, below for a lower
        // one), then across the same way; the rounding alternates as the decoder's does.
        kernels::ColumnSums(row, componentRow(c, (y & 1) ? i + 1 : i - 1), cw, sums);
        kernels::Widen(sums, cw, 8, 7, 4, out);
    }
    return out;
}

void PlaneRows::convert(int y, unsigned char* out)
{
    const int width = m_header.width;
    if (m_header.components == 1) {
        std::copy_n(componentRow(0, y), width, out);
        return;
    }
    const unsigned char* c0 = upsampled(0, y);
    const unsigned char* c1 = upsampled(1, y);
    const unsigned char* c2 = upsampled(2, y);
    if (m_header.colorSpace == JCS_RGB) {
        kernels::Interleave(c0, c1, c2, width, out);
        return;
    }
    kernels::YccToRgb(c0, c1, c2, width, out);
}

int PlaneRows::read(unsigned char** rows, int count)
{
    const int n = std::max(0, std::min(count, m_header.height - m_next));
    for (int k = 0; k < n; ++k, ++m_next)
        convert(m_next, rows[k]);
    return n;
}

} // namespace tessarine

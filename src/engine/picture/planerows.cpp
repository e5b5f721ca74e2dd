#include "engine/picture/planerows.h"

#include "engine/base/cutfailure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <jpeglib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tessarine {

namespace {

unsigned char clampSample(int v)
{
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

// The column sums of a chroma row for the upsampling across: 3 x row + other (the row above or below) for 2 x 2
// chroma, the row itself (other null) for 2 x 1; sums[-1] and sums[n] repeat the edge columns.
void ColumnSums(const unsigned char* row, const unsigned char* other, int n, std::int16_t* sums)
{
    int j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= n; j += 8) {
        __m128i r = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + j)), zero);
        if (other) {
            const __m128i o = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(other + j)), zero);
            r = _mm_add_epi16(_mm_add_epi16(r, _mm_add_epi16(r, r)), o);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + j), r);
    }
#endif
    for (; j < n; ++j)
        sums[j] = std::int16_t(other ? row[j] * 3 + other[j] : row[j]);
    sums[-1] = sums[0];
    sums[n] = sums[n - 1];
}

// Doubles n column sums across: out[2j] = (3 sums[j] + sums[j-1] + even) >> shift, out[2j+1] = (3 sums[j] +
// sums[j+1] + odd) >> shift (libjpeg's triangle filter; the sums hold at most 4 x 255, so 16 bits do).
void Widen(const std::int16_t* sums, int n, int even, int odd, int shift, unsigned char* out)
{
    int j = 0;
#ifdef __SSE2__
    const __m128i addEven = _mm_set1_epi16(std::int16_t(even));
    const __m128i addOdd = _mm_set1_epi16(std::int16_t(odd));
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (; j + 8 <= n; j += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j - 1));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j + 1));
        const __m128i three = _mm_add_epi16(here, _mm_add_epi16(here, here));
        const __m128i e = _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(three, left), addEven), count);
        const __m128i o = _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(three, right), addOdd), count);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j),
                         _mm_packus_epi16(_mm_unpacklo_epi16(e, o), _mm_unpackhi_epi16(e, o)));
    }
#endif
    for (; j < n; ++j) {
        out[2 * j] = static_cast<unsigned char>((sums[j] * 3 + sums[j - 1] + even) >> shift);
        out[2 * j + 1] = static_cast<unsigned char>((sums[j] * 3 + sums[j + 1] + odd) >> shift);
    }
}

#ifdef __SSE2__
// Interleaves 8 samples of each of r, g and b (the low 8 bytes of each) into 24 bytes at out, and writes 2 bytes of
// scratch after them: the caller stores at least one more pixel after these 8.
inline void StoreRgb8(__m128i r, __m128i g, __m128i b, unsigned char* out)
{
    const __m128i rg = _mm_unpacklo_epi8(r, g);
    const __m128i b0 = _mm_unpacklo_epi8(b, _mm_setzero_si128());
    // Two pixels r g b 0 in each 64-bit lane become their 6 bytes at the bottom of the lane.
    const auto pack = [](__m128i v) {
        return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0xFFFFFF)),
                            _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    };
    const __m128i low = pack(_mm_unpacklo_epi16(rg, b0));
    const __m128i high = pack(_mm_unpackhi_epi16(rg, b0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(low, low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 18), _mm_unpackhi_epi64(high, high));
}
#endif

// out[3x..3x+2] = a[x], b[x], c[x].
void Interleave(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* out)
{
    int x = 0;
#ifdef __SSE2__
    for (; x + 9 <= n; x += 8)
        StoreRgb8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)),
                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x)),
                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + x)), out + 3 * x);
#endif
    for (; x < n; ++x) {
        out[3 * x] = a[x];
        out[3 * x + 1] = b[x];
        out[3 * x + 2] = c[x];
    }
}

// libjpeg's YCbCr to RGB conversion (jdcolor.c): with x = Cr - 128 and z = Cb - 128, in 16 fractional bits,
//   R = Y + (91881 x + 2^15) >> 16, G = Y + (-22554 z - 46802 x + 2^15) >> 16, B = Y + (116130 z + 2^15) >> 16,
// each clamped to 0..255. The SSE2 path splits the factors that do not fit in 16 bits into a whole part and a
// fraction (91881 = 65536 + 26345, 116130 = 2 x 65536 - 14942, -46802 = -65536 + 18734): the same integers.
void YccToRgb(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int n, unsigned char* out)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i half = _mm_set1_epi32(1 << 15);
    const __m128i kR = _mm_set1_epi32(26345);           // (x, 0) pairs: 26345 x
    const __m128i kB = _mm_set1_epi32(std::uint16_t(-14942)); // (z, 0) pairs: -14942 z
    const __m128i kG = _mm_set_epi16(18734, -22554, 18734, -22554, 18734, -22554, 18734, -22554);
    const auto shifted = [&](__m128i lo, __m128i hi) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 16), _mm_srai_epi32(_mm_add_epi32(hi, half), 16));
    };
    for (; x + 9 <= n; x += 8) {
        const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero);
        const __m128i z = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x)), zero), c128);
        const __m128i w = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x)), zero), c128);
        const __m128i zLo = _mm_unpacklo_epi16(z, zero), zHi = _mm_unpackhi_epi16(z, zero);
        const __m128i wLo = _mm_unpacklo_epi16(w, zero), wHi = _mm_unpackhi_epi16(w, zero);
        const __m128i rOff = _mm_add_epi16(w, shifted(_mm_madd_epi16(wLo, kR), _mm_madd_epi16(wHi, kR)));
        const __m128i bOff = _mm_add_epi16(_mm_add_epi16(z, z), shifted(_mm_madd_epi16(zLo, kB), _mm_madd_epi16(zHi, kB)));
        const __m128i gOff = _mm_sub_epi16(shifted(_mm_madd_epi16(_mm_unpacklo_epi16(z, w), kG),
                                                   _mm_madd_epi16(_mm_unpackhi_epi16(z, w), kG)), w);
        StoreRgb8(_mm_packus_epi16(_mm_add_epi16(y, rOff), zero), _mm_packus_epi16(_mm_add_epi16(y, gOff), zero),
                  _mm_packus_epi16(_mm_add_epi16(y, bOff), zero), out + 3 * x);
    }
#endif
    for (; x < n; ++x) {
        const int y = luma[x];
        const long z = long(cb[x]) - 128;
        const long w = long(cr[x]) - 128;
        out[3 * x] = clampSample(y + int((91881 * w + 32768) >> 16));
        out[3 * x + 1] = clampSample(y + int((-22554 * z - 46802 * w + 32768) >> 16));
        out[3 * x + 2] = clampSample(y + int((116130 * z + 32768) >> 16));
    }
}

} // namespace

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
        ColumnSums(row, nullptr, cw, sums);
        Widen(sums, cw, 1, 2, 2, out);
    } else {
        // 2 x 2: first down (3/4 of this row, 1/4 of the row above for an upper output row, below for a lower
        // one), then across the same way; the rounding alternates as the decoder's does.
        ColumnSums(row, componentRow(c, (y & 1) ? i + 1 : i - 1), cw, sums);
        Widen(sums, cw, 8, 7, 4, out);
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
        Interleave(c0, c1, c2, width, out);
        return;
    }
    YccToRgb(c0, c1, c2, width, out);
}

int PlaneRows::read(unsigned char** rows, int count)
{
    const int n = std::max(0, std::min(count, m_header.height - m_next));
    for (int k = 0; k < n; ++k, ++m_next)
        convert(m_next, rows[k]);
    return n;
}

} // namespace tessarine

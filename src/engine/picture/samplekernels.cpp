#include "engine/picture/samplekernels.h"

#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARINE_HAS_AVX2_KERNELS 1
#endif

namespace tessarine::kernels {

namespace {

unsigned char clampSample(int v)
{
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

// The column sums sums[0..n) of a chroma row (see ColumnSums; the edge columns are set there).
void ColumnSumsSse2(const unsigned char* row, const unsigned char* other, int n, std::int16_t* sums)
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
}

// Doubles n column sums across: out[2j] = (3 sums[j] + sums[j-1] + even) >> shift, out[2j+1] = (3 sums[j] +
// sums[j+1] + odd) >> shift (libjpeg's triangle filter; the sums hold at most 4 x 255, so 16 bits do).
void WidenSse2(const std::int16_t* sums, int n, int even, int odd, int shift, unsigned char* out)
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
void InterleaveSse2(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* out)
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
// fraction (91881 = 65536 + 26345, 116130 = 2 x 65536 - 14942, -46802 = -65536 + 18734): the same integers. R and B
// take their fraction in 16 bits, as libjpeg-turbo's vector code does: (f v + 2^15) >> 16 equals
// ((2 v f >> 16) + 1) >> 1 for every v (floor of floor), and 2 v f >> 16 is one high multiply.
void YccToRgbSse2(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int n, unsigned char* out)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i half = _mm_set1_epi32(1 << 15);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i kR = _mm_set1_epi16(26345);
    const __m128i kB = _mm_set1_epi16(-14942);
    const __m128i kG = _mm_set_epi16(18734, -22554, 18734, -22554, 18734, -22554, 18734, -22554);
    // (f v + 2^15) >> 16 for the 16-bit fraction f (see above).
    const auto fraction = [&](__m128i v, __m128i f) {
        return _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(_mm_add_epi16(v, v), f), one), 1);
    };
    const auto shifted = [&](__m128i lo, __m128i hi) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 16), _mm_srai_epi32(_mm_add_epi32(hi, half), 16));
    };
    for (; x + 9 <= n; x += 8) {
        const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero);
        const __m128i z = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x)), zero), c128);
        const __m128i w = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x)), zero), c128);
        const __m128i rOff = _mm_add_epi16(w, fraction(w, kR));
        const __m128i bOff = _mm_add_epi16(_mm_add_epi16(z, z), fraction(z, kB));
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

// The sum of (a[i] - b[i])^2 over n samples: sixteen at a time in 32-bit lanes (flushed to 64 bits long before
// they could overflow), the rest one by one.
std::uint64_t SquaredDifferenceSse2(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    std::uint64_t total = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i lanes = zero;
        // Each step adds at most 2 x 255^2 to every lane: 8192 steps stay far below 2^32.
        for (int step = 0; step < 8192 && i + 16 <= n; ++step, i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
            const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
            lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
        }
        alignas(16) std::uint32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), lanes);
        total += std::uint64_t(sums[0]) + sums[1] + sums[2] + sums[3];
    }
#endif
    for (; i < n; ++i) {
        const int d = int(a[i]) - int(b[i]);
        total += std::uint64_t(d * d);
    }
    return total;
}

#ifdef TESSARINE_HAS_AVX2_KERNELS

// The same loops sixteen or thirty-two samples at a time, for processors with AVX2 (and so SSSE3); each leaves
// what remains to its SSE2 version above.
#define TESSARINE_AVX2 __attribute__((target("avx2")))

TESSARINE_AVX2 void ColumnSumsAvx2(const unsigned char* row, const unsigned char* other, int n, std::int16_t* sums)
{
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        __m256i r = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j)));
        if (other) {
            const __m256i o = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(other + j)));
            r = _mm256_add_epi16(_mm256_add_epi16(r, _mm256_add_epi16(r, r)), o);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j), r);
    }
    ColumnSumsSse2(row + j, other ? other + j : nullptr, n - j, sums + j);
}

TESSARINE_AVX2 void WidenAvx2(const std::int16_t* sums, int n, int even, int odd, int shift, unsigned char* out)
{
    const __m256i addEven = _mm256_set1_epi16(std::int16_t(even));
    const __m256i addOdd = _mm256_set1_epi16(std::int16_t(odd));
    const __m128i count = _mm_cvtsi32_si128(shift);
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + j));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + j - 1));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + j + 1));
        const __m256i three = _mm256_add_epi16(here, _mm256_add_epi16(here, here));
        const __m256i e = _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(three, left), addEven), count);
        const __m256i o = _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(three, right), addOdd), count);
        // Within each 128-bit half: samples 0-3 and 4-7 of the half paired, packed back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j),
                            _mm256_packus_epi16(_mm256_unpacklo_epi16(e, o), _mm256_unpackhi_epi16(e, o)));
    }
    WidenSse2(sums + j, n - j, even, odd, shift, out + 2 * j);
}

// The shuffles that interleave sixteen samples each of r, g and b into 48 bytes: for output byte i of part p,
// the sample of its channel at that place, or nothing (0x80).
struct RgbShuffles {
    alignas(16) std::int8_t mask[3][3][16]; // [part][channel][byte]
    constexpr RgbShuffles() : mask{}
    {
        for (int p = 0; p < 3; ++p)
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < 16; ++i) {
                    const int k = 16 * p + i;
                    mask[p][ch][i] = std::int8_t(k % 3 == ch ? k / 3 : 0x80);
                }
    }
};
constexpr RgbShuffles kRgbShuffles;

TESSARINE_AVX2 inline void StoreRgb16(__m128i r, __m128i g, __m128i b, unsigned char* out)
{
    const auto m = [](int p, int ch) { return _mm_load_si128(reinterpret_cast<const __m128i*>(kRgbShuffles.mask[p][ch])); };
    for (int p = 0; p < 3; ++p) {
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, m(p, 0)), _mm_shuffle_epi8(g, m(p, 1))),
                                       _mm_shuffle_epi8(b, m(p, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * p), v);
    }
}

TESSARINE_AVX2 void InterleaveAvx2(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n,
                                   unsigned char* out)
{
    int x = 0;
    for (; x + 16 <= n; x += 16)
        StoreRgb16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x)), out + 3 * x);
    InterleaveSse2(a + x, b + x, c + x, n - x, out + 3 * x);
}

// Sixteen 16-bit values as sixteen bytes, clamped to 0..255.
TESSARINE_AVX2 inline __m128i PackBytes(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Sixteen bytes as 16-bit values.
TESSARINE_AVX2 inline __m256i WidenBytes(const unsigned char* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// (f v + 2^15) >> 16 for the 16-bit fraction f, by one high multiply (see YccToRgbSse2).
TESSARINE_AVX2 inline __m256i Fraction16(__m256i v, __m256i f)
{
    return _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(_mm256_add_epi16(v, v), f), _mm256_set1_epi16(1)), 1);
}

// (lo, hi) + half shifted down by 16 bits and packed to 16-bit values, in order within each 128-bit half.
TESSARINE_AVX2 inline __m256i Shifted16(__m256i half, __m256i lo, __m256i hi)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, half), 16),
                              _mm256_srai_epi32(_mm256_add_epi32(hi, half), 16));
}

TESSARINE_AVX2 void YccToRgbAvx2(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int n,
                                 unsigned char* out)
{
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i half = _mm256_set1_epi32(1 << 15);
    const __m256i kR = _mm256_set1_epi16(26345);
    const __m256i kB = _mm256_set1_epi16(-14942);
    const __m256i kG = _mm256_set1_epi32(int((std::uint32_t(18734) << 16) | std::uint16_t(-22554)));
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i y = WidenBytes(luma + x);
        const __m256i z = _mm256_sub_epi16(WidenBytes(cb + x), c128);
        const __m256i w = _mm256_sub_epi16(WidenBytes(cr + x), c128);
        // R and B by high multiplies (see YccToRgbSse2); G's pairs unpacked and packed again within each 128-bit
        // half, so the samples keep their order.
        const __m256i rOff = _mm256_add_epi16(w, Fraction16(w, kR));
        const __m256i bOff = _mm256_add_epi16(_mm256_add_epi16(z, z), Fraction16(z, kB));
        const __m256i gOff = _mm256_sub_epi16(Shifted16(half, _mm256_madd_epi16(_mm256_unpacklo_epi16(z, w), kG),
                                                      _mm256_madd_epi16(_mm256_unpackhi_epi16(z, w), kG)),
                                              w);
        StoreRgb16(PackBytes(_mm256_add_epi16(y, rOff)), PackBytes(_mm256_add_epi16(y, gOff)),
                   PackBytes(_mm256_add_epi16(y, bOff)), out + 3 * x);
    }
    YccToRgbSse2(luma + x, cb + x, cr + x, n - x, out + 3 * x);
}

TESSARINE_AVX2 std::uint64_t SquaredDifferenceAvx2(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    std::uint64_t total = 0;
    std::size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    while (i + 32 <= n) {
        __m256i lanes = zero;
        // Each step adds at most 4 x 255^2 to every lane: 4096 steps stay far below 2^32.
        for (int step = 0; step < 4096 && i + 32 <= n; ++step, i += 32) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
            const __m256i low = _mm256_sub_epi16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero));
            const __m256i high = _mm256_sub_epi16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero));
            lanes = _mm256_add_epi32(lanes, _mm256_add_epi32(_mm256_madd_epi16(low, low), _mm256_madd_epi16(high, high)));
        }
        alignas(32) std::uint32_t sums[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), lanes);
        for (std::uint32_t s : sums)
            total += s;
    }
    return total + SquaredDifferenceSse2(a + i, b + i, n - i);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

#ifdef TESSARINE_HAS_AVX2_KERNELS
#define TESSARINE_DISPATCH(name, ...) (HasAvx2() ? name##Avx2(__VA_ARGS__) : name##Sse2(__VA_ARGS__))
#else
#define TESSARINE_DISPATCH(name, ...) name##Sse2(__VA_ARGS__)
#endif

void ColumnSums(const unsigned char* row, const unsigned char* other, int n, std::int16_t* sums)
{
    TESSARINE_DISPATCH(ColumnSums, row, other, n, sums);
    sums[-1] = sums[0];
    sums[n] = sums[n - 1];
}

void Widen(const std::int16_t* sums, int n, int even, int odd, int shift, unsigned char* out)
{
    TESSARINE_DISPATCH(Widen, sums, n, even, odd, shift, out);
}

void Interleave(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* out)
{
    TESSARINE_DISPATCH(Interleave, a, b, c, n, out);
}

void YccToRgb(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int n, unsigned char* out)
{
    TESSARINE_DISPATCH(YccToRgb, luma, cb, cr, n, out);
}

std::uint64_t SquaredDifference(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    return TESSARINE_DISPATCH(SquaredDifference, a, b, n);
}

} // namespace tessarine::kernels

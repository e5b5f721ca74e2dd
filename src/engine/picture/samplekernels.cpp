#include "engine/picture/samplekernels.h"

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

// The same loop thirty-two samples at a time, for processors with AVX2; it leaves what remains to the SSE2 version
// above.
#define TESSARINE_AVX2 __attribute__((target("avx2")))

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

std::uint64_t SquaredDifference(const unsigned char* a, const unsigned char* b, std::size_t n)
{
#ifdef TESSARINE_HAS_AVX2_KERNELS
    return HasAvx2() ? SquaredDifferenceAvx2(a, b, n) : SquaredDifferenceSse2(a, b, n);
#else
    return SquaredDifferenceSse2(a, b, n);
#endif
}

} // namespace tessarine::kernels

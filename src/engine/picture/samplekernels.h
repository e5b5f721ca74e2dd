#pragma once
// The sample loops that make a picture's rows from its planes (PlaneRows) and compare rows (TileVerifier): SSE2
// everywhere, AVX2 where the processor has it (asked once). Every version gives the bytes and sums of the plain
// loops, which finish what the vector loops leave.

#include <cstddef>
#include <cstdint>

namespace tessarine::kernels {

// The column sums of a chroma row for the upsampling across: 3 x row + other (the row above or below) for 2 x 2
// chroma, the row itself (other null) for 2 x 1; sums[-1] and sums[n] repeat the edge columns.
void ColumnSums(const unsigned char* row, const unsigned char* other, int n, std::int16_t* sums);
// Doubles n column sums across: out[2j] = (3 sums[j] + sums[j-1] + even) >> shift, out[2j+1] = (3 sums[j] +
// sums[j+1] + odd) >> shift (libjpeg's triangle filter; the sums hold at most 4 x 255, so 16 bits do).
void Widen(const std::int16_t* sums, int n, int even, int odd, int shift, unsigned char* out);
// out[3x..3x+2] = a[x], b[x], c[x].
void Interleave(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* out);
// libjpeg's YCbCr to RGB conversion of n pixels into 3 n bytes.
void YccToRgb(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int n, unsigned char* out);
// The sum of (a[i] - b[i])^2 over n samples.
std::uint64_t SquaredDifference(const unsigned char* a, const unsigned char* b, std::size_t n);

} // namespace tessarine::kernels

#pragma once
// The sample loop that compares rows (TileVerifier): SSE2 everywhere, AVX2 where the processor has it (asked once).
// Every version gives the sum of the plain loop, which finishes what the vector loops leave.

#include <cstddef>
#include <cstdint>

namespace tessarine::kernels {

// The sum of (a[i] - b[i])^2 over n samples.
std::uint64_t SquaredDifference(const unsigned char* a, const unsigned char* b, std::size_t n);

} // namespace tessarine::kernels

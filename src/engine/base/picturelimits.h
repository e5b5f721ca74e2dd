#pragma once
// How much memory Tessarine lets one picture take. A picture that would need more is "too big": the loader says
// so before anything is decoded, and libjpeg is told the same limit, so a damaged or hostile header (65500 x 65500
// pixels) can never make it allocate huge buffers.

#include <cstddef>

namespace tessarine {

// Pixels held at once for a picture that must be decoded whole (an EXIF-turned JPEG), or coefficients held by a
// progressive JPEG's decoder.
constexpr std::size_t kMaxPictureBytes = std::size_t(2) << 30; // 2 GiB

} // namespace tessarine

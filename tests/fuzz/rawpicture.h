#pragma once
// A JPEG decoded by libjpeg on its own (not through Tessarine's code): the header's size and sampling, and each
// component's samples as the inverse DCT gives them (no upsampling, no colour conversion), so that a lossless tile
// can be compared with the source block for block. It notes whether libjpeg warned about the data.

#include <cstddef>
#include <string>
#include <vector>

namespace tessarine::fuzz {

struct RawPicture {
    enum class Outcome { Decoded, Failed, TooLarge };

    struct Plane {
        int h = 1; // sampling factors
        int v = 1;
        int width = 0; // samples that show (libjpeg's downsampled size)
        int height = 0;
        int stride = 0; // samples in each row held (whole blocks)
        std::vector<unsigned char> samples;
        unsigned char at(int x, int y) const { return samples[std::size_t(y) * std::size_t(stride) + std::size_t(x)]; }
    };

    Outcome outcome = Outcome::Failed;
    std::string message; // libjpeg's failure, or its first warning
    bool warned = false;  // libjpeg warned about the data (damage, not metadata)
    int width = 0;
    int height = 0;
    int maxH = 1;
    int maxV = 1;
    std::vector<Plane> planes;

    // Decodes data; a picture that claims more than maxPixels is not decoded (TooLarge, header only). With
    // headerOnly the header is read and nothing more.
    static RawPicture decode(const unsigned char* data, std::size_t size, std::size_t maxPixels, bool headerOnly);
};

} // namespace tessarine::fuzz

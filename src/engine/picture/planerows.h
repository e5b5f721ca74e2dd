#pragma once
// The rows of a JPEG as JpegDecoder gives them (RGB for YCbCr, else the file's own samples), made from its sample
// planes kept in a PlaneSpill instead of by decoding the file again. The chroma is upsampled and converted the
// way libjpeg-turbo's decoder does it (the triangle filter of its "fancy" upsampling for 2 x 1 and 2 x 2 chroma,
// its fixed-point YCbCr to RGB conversion), so the rows are the decoder's to the sample; supports() says for
// which layouts (the common ones), and tests hold the rows against the decoder's for each.

#include "engine/picture/planespill.h"

#include <cstdint>
#include <vector>

namespace tessarine {

class PlaneRows {
public:
    // Gray, RGB without subsampling, and YCbCr whose chroma is 1 x 1, 2 x 1 or 2 x 2 times smaller than its luma.
    static bool supports(const JpegHeader& header);

    // The spill must hold every row of MCUs that the rows asked for (and the row of MCUs below the last of them)
    // fall in, and must outlive this.
    explicit PlaneRows(const PlaneSpill& spill);

    int width() const { return m_header.width; }
    int height() const { return m_header.height; }
    int components() const { return m_header.components; }

    // Starts again from the top.
    void rewind() { m_next = 0; }
    // Reads the next count rows into rows[i] (width() x components() samples each). Returns the number read, fewer
    // only at the end of the picture. Throws CutFailure when the spill cannot be read there.
    int read(unsigned char** rows, int count);

private:
    // Component c's row r (clamped to its rows, as the decoder repeats the edge rows).
    const unsigned char* componentRow(int c, int r);
    // Component c upsampled to the image's size at image row y.
    const unsigned char* upsampled(int c, int y);
    void convert(int y, unsigned char* out);

    struct Slot {
        int index = -1;
        std::vector<unsigned char> bytes;
    };

    const PlaneSpill& m_spill;
    const JpegHeader& m_header;
    int m_hMax = 1;
    int m_vMax = 1;
    int m_compWidth[4] = {};
    int m_compHeight[4] = {};
    std::size_t m_offset[4] = {};  // of a component's rows within a row of MCUs
    Slot m_slots[3];               // the rows of MCUs read last (a row and its neighbours above and below)
    std::vector<std::int16_t> m_columnSums; // the upsampler's work row
    std::vector<unsigned char> m_upsampled[4];
    int m_next = 0;
};

} // namespace tessarine

#pragma once
// The check of an arithmetic-coded scan that meets a marker before its last row of blocks.
//
// Arithmetic coding drops the zero bytes at the end of a scan, so its decoder takes a marker met in the scan data
// for the end of the data and goes on with zero bits, without a warning: a scan cut short and closed with a marker
// decodes silently into filler. A valid file meets its end marker early too, where the rest of its picture costs
// next to no bits: it then goes on regularly, one flat colour or a pattern that repeats from one row of blocks to
// the next (a smooth gradient shifts by the same step each time). Filler after a cut does not. So once the data
// has ended early, every row from the second row of blocks after that on must repeat the row one row of blocks
// above it, shifted by one constant per channel (give or take rounding), or the picture is damaged.
//
// (The last scan of a progressive file can meet its end marker early in a valid file while the picture does not go
// on regularly, so it is not judged this way: only missing scans are, see ScansComplete.)


#include <cstddef>
#include <vector>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs

namespace tessarine {

class EarlyEndCheck {
public:
    static constexpr const char* kDataEndsEarly =
        "The picture's data ends before its last rows: it is damaged or cut short.";

    // Called after every libjpeg call that decodes rows of blocks: notes where a single-scan arithmetic-coded
    // file's data ended early, if it did.
    void note(const jpeg_decompress_struct& cinfo);
    // True when the interleaved rows [top, top + count) (channels samples per pixel) go on regularly where they
    // must.
    bool rowsRegular(const jpeg_decompress_struct& cinfo, int top, unsigned char** rows, int count);
    // The same for one row of blocks of sample planes starting at image row top (planes[c] as jpeg_read_raw_data
    // fills them).
    bool planesRegular(const jpeg_decompress_struct& cinfo, int top, unsigned char*** planes);

private:
    // The rows of one set of channels kept for the check: the last `period` rows, by row number modulo period.
    struct History {
        int period = 0;
        std::size_t rowBytes = 0;
        std::vector<unsigned char> rows;
        unsigned char* row(int y) { return rows.data() + std::size_t(y % period) * rowBytes; }
    };
    static bool rowRegular(History& history, int checkFrom, int y, const unsigned char* row, int channels);

    int m_checkFrom = -1; // first image row that is checked; -1 while the data has not ended early
    History m_history[4]; // of the rows, or of each component's plane
};

} // namespace tessarine

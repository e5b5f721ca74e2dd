#pragma once
// The sample planes of a JPEG, as PlaneStream decodes them row of MCUs by row of MCUs, kept in an unnamed
// temporary file so that they can be read again without decoding the picture a second time (--verify holds the
// tiles against them, see PlaneRows). The file has no name: it is gone with its descriptor, however the run ends.
// Memory holds one row of MCUs at a time.

#include "engine/jpeg/jpegheader.h"

#include "services/filedescriptor.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tessarine {

class PlaneSpill {
public:
    // Planes that would take more than this on disk are not kept (the picture is then decoded again).
    static constexpr std::size_t kMaxBytes = std::size_t(1) << 30;

    // A spill for a picture of `header` whose component c has rows of planeWidths[c] samples; null when the
    // planes would be too large or the temporary folder takes no unnamed file.
    static std::unique_ptr<PlaneSpill> create(const JpegHeader& header, const int planeWidths[4]);

    // Appends the next row of MCUs: vSampling[c] x 8 rows of component c, planeWidths[c] samples each. A write
    // that fails marks the spill broken (see complete()); it never throws.
    void append(unsigned char** const planes[4]);
    // True when every row of MCUs appended so far is in the file.
    bool complete() const { return !m_broken; }
    int mcuRowsKept() const { return m_mcuRows; }

    const JpegHeader& header() const { return m_header; }
    int planeWidth(int c) const { return m_planeWidths[c]; }
    // Reads row of MCUs `index` (< mcuRowsKept()): the rows of component c follow those of c - 1, each of
    // planeWidth(c) samples. Returns false when the file cannot be read.
    bool read(int index, std::vector<unsigned char>& into) const;
    std::size_t mcuRowBytes() const { return m_mcuRowBytes; }

private:
    PlaneSpill(FileDescriptor file, const JpegHeader& header, const int planeWidths[4]);

    FileDescriptor m_file;
    JpegHeader m_header;
    int m_planeWidths[4] = {};
    std::size_t m_mcuRowBytes = 0;
    std::vector<unsigned char> m_gather; // one row of MCUs, written in one call
    int m_mcuRows = 0;
    bool m_broken = false;
};

} // namespace tessarine

#pragma once
// Reads a lossless source's DCT coefficients with libjpeg, a chunk at a time, and lends the rows of blocks read so
// far to the tile writers. A sequential picture coded in one scan has whole rows of blocks once their grid row is
// read, so its tiles can be written while the rest is read; other pictures are read whole first.

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs
#include <vector>

namespace tessarine {

class LosslessSource;
class Pulse;
class TwoWriters;

// The source's blocks by row: rows[c][y] is block row y of component c. Filled on the reading thread, so that the
// threads that write tiles never call into the source's libjpeg object.
struct SourceRows {
    std::vector<JBLOCKROW> rows[MAX_COMPONENTS];
    JDIMENSION filled[MAX_COMPONENTS] = {};
};

class CoefficientReader {
public:
    // Hooks into the source's memory manager, so that the coefficient arrays are known from the moment libjpeg
    // makes them. Before the source's coefficients are read; the source must outlive the reader.
    explicit CoefficientReader(LosslessSource& source);
    CoefficientReader(const CoefficientReader&) = delete;
    CoefficientReader& operator=(const CoefficientReader&) = delete;

    // Reads every coefficient (once: later calls only hand the rows on), beating the pulse between chunks, and
    // tells the writers which stored pixel rows can be written (markRead). A damaged source stops the writers
    // with its failure; afterwards done() is false and the source cannot be read again.
    void read(Pulse& pulse, TwoWriters& writers);
    bool done() const { return m_done; }
    const SourceRows& rows() const { return m_rows; }

    // Memory-manager hook (see the constructor); public only for libjpeg's C callback.
    struct Recorder {
        jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
        JDIMENSION blocksPerRow[MAX_COMPONENTS] = {};
        JDIMENSION rows[MAX_COMPONENTS] = {};
        int count = 0;
        jvirt_barray_ptr (*request)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION) = nullptr;
    };

private:
    void readSteps(Pulse& pulse, TwoWriters& writers);
    // Hands the helper, once, the pages the reader is about to fill; false when libjpeg failed meanwhile.
    bool offerPagesOnce(TwoWriters& writers);
    // Lends the rows of the first iMCURows grid rows (all when `all`) and tells the writers; false on failure.
    bool publish(JDIMENSION iMCURows, bool all, TwoWriters& writers);

    LosslessSource& m_source;
    Recorder m_recorder;
    SourceRows m_rows;
    bool m_rangesOffered = false;
    bool m_done = false;
};

} // namespace tessarine

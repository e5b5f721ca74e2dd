#pragma once
// A JPEG decoded to its own sample planes (no upsampling, no colour conversion), one row of MCUs at a time, into
// a small ring of rows per component. The cutter feeds tiles straight from these planes when the cell edges fall
// on whole chroma samples: the tiles then keep the source's own chroma samples, and no time goes into resampling
// and colour conversion in either direction.

#include "engine/jpeg/jpegdecoder.h"
#include "engine/picture/planework.h"

#include <QString>
#include <vector>

namespace tessarine {

class PlaneStream {
public:
    // Rows of MCUs the ring holds: the one being decoded and those of the chunks still being encoded.
    static constexpr int kMcuRowsKept = 6;

    // Opens and starts decoding (a multi-scan file is read whole here). Throws CutFailure for the path:
    // unreadable, or too big when the picture would not fit in memory. The decoder beats `pulse` (when not null)
    // while it decodes.
    void open(const QString& path, Pulse* pulse = nullptr);
    const JpegHeader& header() const { return m_decoder.header(); }
    int hMax() const { return m_hMax; }
    int vMax() const { return m_vMax; }
    int planeWidth(int component) const { return m_decoder.planeWidth(component); }

    // From now on (before the first row is decoded), decodeUpTo() leaves the inverse DCT of the rows it decodes
    // to the PlaneWork that takeWork() hands out next, when the picture allows it (see
    // DeferredIdct): the thread that decodes then only reads the Huffman codes, and the rows hold their samples
    // once that work is complete. Otherwise rows are ready as soon as they are decoded, and the works are empty.
    // Returns whether the transforms are deferred.
    bool deferTransforms() { return m_deferred = m_decoder.deferTransforms(); }
    // Hands the work left on the rows decoded since the last call to `work`, which must be complete (or never used).
    void takeWork(PlaneWork& work);

    // True when cells of cellWidth x cellHeight pixels start and end on whole samples of every component (and
    // the sampling is one the planes can be cut by).
    bool fitsCells(int cellWidth, int cellHeight) const;

    // Decodes rows of MCUs until the full-size image rows [0, imageRows) are in the ring. Throws CutFailure
    // when the picture cannot be read that far.
    void decodeUpTo(int imageRows);
    // Row `row` (counted in component c's own rows) of component c; it must be among the rows the ring still
    // holds (the last kMcuRowsKept rows of MCUs). Each row has at least planeWidth + 16 samples.
    unsigned char* row(int component, int row) { return m_rows[component][std::size_t(row % m_ringRows[component])]; }

private:
    JpegDecoder m_decoder;
    QString m_path;
    int m_hMax = 1;
    int m_vMax = 1;
    int m_decodedRows = 0; // full-size image rows decoded so far
    bool m_deferred = false;
    std::vector<unsigned char> m_storage[4];
    std::vector<unsigned char*> m_rows[4];
    int m_ringRows[4] = {};
};

} // namespace tessarine

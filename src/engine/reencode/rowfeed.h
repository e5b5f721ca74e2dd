#pragma once
// Feeds tiles from the rows of the held picture as displayed (see RowSource): every picture the plane path
// cannot take (another format, a turned JPEG, cells whose edges do not fall on whole chroma samples, bands that
// overlap, padded tiles). Rows are decoded a chunk at a time (at most 64, fewer for very wide pictures, so that a
// chunk takes a few hundredths of a second at most and the chunks together hold at most 2^21 pixels) into one of
// kChunks buffers, and each tile is handed its slice of them.
//
// The picture is decoded once, top to bottom. Where bands overlap, the rows a later band shares with the one
// being fed are kept in a ring as they are decoded (as many as the largest overlap) and handed to it again from
// there; columns that overlap simply take overlapping slices of the same rows. A padded tile's slice runs on into
// black past the picture's right edge, and its rows below the picture's bottom are black.

#include "engine/reencode/tilefeed.h"

#include <QString>

#include <memory>
#include <vector>

namespace tessarine {

class PictureHolder;
class Pulse;
class RowSource;

class RowFeed : public TileFeed {
public:
    // Opens the holder's picture and lays the shape's grid on it (TileGrid::of; a picture the grid does
    // not fit fails once, not once per empty tile). Throws CutFailure. holder and pulse must outlive the feed.
    RowFeed(const PictureHolder& holder, const GridShape& shape, int quality, Pulse& pulse);
    ~RowFeed() override;

    void startGroup(int first, int count) override;
    int fill(int chunk, const Span& band, int done) override;
    void feed(int chunk, std::size_t j, TileEncoder& encoder) override;
    void endGroup() override;

    // The group's tile j's slice of chunk `chunk`: its rows, each starting at the tile's first column (and
    // running on into black for a padded tile). Returns how many rows the chunk holds.
    int slice(int chunk, std::size_t j, unsigned char** rows) const;

private:
    // Reads `count` rows of the source from row `top` on into the chunk's rows from `at`, passing over rows no
    // band needs, and keeps those the next band shares.
    void readNew(int chunk, int at, int top, int count, int nextBandStart);
    int nextBandStart(const Span& band) const;

    const PictureHolder& m_holder;
    Pulse& m_pulse;
    GridShape m_shape;
    std::unique_ptr<RowSource> m_source;
    std::size_t m_rowBytes = 0;    // of a source row
    std::size_t m_bufferBytes = 0; // of a buffer row: a source row and the black a padded tile runs into
    int m_rowsAtOnce = 0;
    std::vector<unsigned char> m_buffers[kChunks];
    std::vector<unsigned char*> m_rowPointers[kChunks];
    std::vector<unsigned char> m_black; // one row
    int m_rowsIn[kChunks] = {}; // rows in each chunk
    int m_first = 0;      // the group's first column
    int m_nextRow = 0;    // the next row the source gives
    // Rows shared with the next band: row y, once decoded, in slot y % m_ringRows.
    int m_ringRows = 0;
    std::vector<unsigned char> m_ring;
};

} // namespace tessarine

#pragma once
// Feeds tiles from the rows of the held picture as displayed (see RowSource): every picture the plane path
// cannot take (another format, a turned JPEG, cells whose edges do not fall on whole chroma samples). Rows are
// decoded a chunk at a time (at most 64, fewer for very wide pictures, so that a chunk takes a few hundredths of
// a second at most and the chunks together hold at most 2^21 pixels) into one of kChunks buffers, and each tile
// is handed its slice of them.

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
    // Opens the holder's picture and makes its grid of rows x cols equal cells (a picture smaller than the grid
    // fails once, not once per empty tile). Throws CutFailure. holder and pulse must outlive the feed.
    RowFeed(const PictureHolder& holder, int rows, int cols, int quality, Pulse& pulse);
    ~RowFeed() override;

    void startGroup(int first, int count) override;
    int fill(int chunk, const Span& band, int done) override;
    void feed(int chunk, std::size_t j, TileEncoder& encoder) override;
    void endGroup() override;

private:
    const PictureHolder& m_holder;
    Pulse& m_pulse;
    std::unique_ptr<RowSource> m_source;
    std::size_t m_rowBytes = 0;
    int m_rowsAtOnce = 0;
    std::vector<unsigned char> m_buffers[kChunks];
    std::vector<unsigned char*> m_rowPointers[kChunks];
    int m_rowsIn[kChunks] = {}; // rows in each chunk
    int m_first = 0;      // the group's first column
};

} // namespace tessarine

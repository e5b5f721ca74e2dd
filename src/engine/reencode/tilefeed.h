#pragma once
// What feeds the tiles of a picture to their encoders, chunk by chunk, for the one loop of the re-encoding cutter
// (all bands of a group of columns, then the next group; see ReencodeCutter::writeTiles): the rows of the picture
// as displayed (RowFeed) or a JPEG's own sample planes (PlaneFeed). A feed keeps kChunks chunks, used in turn: the
// calling thread fills one while the others are encoded into the band's tiles (see BandTiles). Every failure is a
// CutFailure.

#include "engine/base/tilegrid.h"
#include "engine/reencode/tileencoder.h"

#include <cstddef>
#include <memory>

namespace tessarine {

class TileFeed {
public:
    // Chunks a feed keeps: the one being filled and up to three being encoded, so that the thread that decodes
    // seldom waits for the encoders (nor they for it) when a chunk takes longer than usual.
    static constexpr int kChunks = 4;

    virtual ~TileFeed() = default;

    // The cells and the format of every tile.
    const TileGrid& grid() const { return m_grid; }
    const TileFormat& format() const { return m_format; }
    // The format of one tile: the feed's, at the tile's own size (TileGrid::tileSize).
    TileFormat formatOf(int cell) const
    {
        TileFormat format = m_format;
        const QSize size = m_grid.tileSize(cell);
        format.width = size.width();
        format.height = size.height();
        return format;
    }

    // Starts the group of `count` columns from column `first`: the first group reads the source as it was opened,
    // a later one opens it again (and fails when it no longer matches).
    virtual void startGroup(int first, int count) = 0;
    // Fills chunk `chunk` (0 .. kChunks - 1), which is encoded no more, with the rows of `band` from `done` (rows
    // of the band already fed) on, and returns how many of the band's rows it holds. A padded grid's bands are fed
    // down to the tiles' full height, black below the picture.
    virtual int fill(int chunk, const Span& band, int done) = 0;
    // Feeds chunk `chunk` to the group's tile j. Runs on any thread, at the same time as feed() for other tiles
    // and chunks and as fill() for another chunk.
    virtual void feed(int chunk, std::size_t j, TileEncoder& encoder) = 0;
    // Ends the group: the rows below the last band are never decoded.
    virtual void endGroup() = 0;

protected:
    TileGrid m_grid;
    TileFormat m_format;
};

} // namespace tessarine

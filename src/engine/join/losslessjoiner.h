#pragma once
// Joins lossless tiles (all cut from one picture) in the compressed domain: the joined picture holds the tiles'
// very blocks, with their quantisation tables, so that it decodes to the source's pixels. Tiles are stored as the
// source was (its EXIF orientation in each); the join is laid out in the same stored orientation and carries the
// same orientation and the first tile's ICC profile.
//
// It streams: the picture is written a row of coding units at a time, each tile that the row crosses read one
// row of units at a time (ScanBlocks, or CoefficientBlocks for the unusual tile), so memory grows with the
// picture's width, not its area. At most kMaxOpenTiles tiles are open at once (the largest of those a row
// starts); the others are read whole when the rows reach them and held (HeldBlocks), their files closed. The blocks are coded anew in one baseline scan (extended sequential when a
// quantisation table needs it), with the optimal Huffman tables for them: the tiles are read twice, first to count
// the symbols, then to code them. Where tiles overlap, every unit is taken from the
// first tile in reading order that holds all of it (a tile ends inside a unit only at the picture's edge).
//
// Failures (see joinfailures.h): a tile missing, damaged, of another size than its rectangle, not on the block
// grid, or coded unlike the first tile (another picture, another quality); the output that cannot be written.

#include "engine/join/joinjob.h"
#include "engine/join/unitshape.h"
#include "engine/jpeg/scancomponents.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace tessarine {

class TileHeader;

class LosslessJoiner {
public:
    explicit LosslessJoiner(JoinJob job);
    ~LosslessJoiner();

    // Checks every tile, then writes the joined picture. Throws CutFailure.
    void run();
    // The stored size of the joined picture (valid once run() has checked the tiles).
    QSize storedSize() const { return m_size; }

private:
    struct Placed;

    void inspect();
    void place(int index, const QSize& stored);
    // Goes through the joined picture's blocks in coding order, handing each to code(block, component, DC
    // predictor), which is false for a block that cannot be coded.
    void forEachBlock(const std::function<bool(const std::int16_t*, int, int&)>& code);
    // Opens the tiles whose first row of units is `row`; `open` counts the tiles whose files are open.
    void openTiles(int row, int& open);
    // The tile each unit of row `row` is taken from (-1: none).
    void chooseOwners(int row, std::vector<int>& owners) const;

    JoinJob m_job;
    ScanComponents m_components;
    UnitShape m_shape;
    std::unique_ptr<TileHeader> m_header;
    QByteArray m_signature; // what every tile's coding must match
    int m_orientation = 1;
    QByteArray m_icc;
    QSize m_size;
    std::vector<Placed> m_tiles;
};

} // namespace tessarine

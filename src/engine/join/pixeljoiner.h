#pragma once
// Joins re-encoded tiles: each tile is decoded, its pixels put in place (where tiles overlap, the first tile in
// reading order gives them; padding beyond a tile's rectangle is left out), and the joined picture is encoded with
// libjpeg at the job's quality, with the first tile's sampling and ICC profile. It streams row by row: the tiles a
// row crosses are decoded a scanline at a time, so memory grows with the picture's width; at most kMaxOpenTiles
// of them are open at once (the largest of those a row starts), the others decoded whole when the rows reach them
// and their pixels held. Every tile is read to its end, padding included, so that libjpeg sees all of its data.
//
// Failures (see joinfailures.h): a tile missing, damaged, of another size than its rectangle (or, padded, than
// the padded size), or with other colour components than the first; the output that cannot be written.

#include "engine/join/joinjob.h"

#include <QByteArray>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs

#include <memory>
#include <vector>

namespace tessarine {

class Compressor;

class PixelJoiner {
public:
    explicit PixelJoiner(JoinJob job);
    ~PixelJoiner();

    // Checks every tile's header, then writes the joined picture. Throws CutFailure.
    void run();

private:
    struct Open;

    void inspect();
    // Throws TileOfWrongSize unless the tile's file is its rectangle's size (or the padded tile's).
    void checkSize(int index, const jpeg_decompress_struct& cinfo) const;
    void writeRows(Compressor& compressor);
    // Opens a tile for reading from its first row; held, its rows are decoded at once and its file closed.
    std::unique_ptr<Open> open(int index, bool held) const;

    JoinJob m_job;
    QRect m_area;
    int m_components = 3;
    int m_colorSpace = 0;      // J_COLOR_SPACE the tiles are decoded to, and the join encoded from
    int m_hSampling[3] = {2, 1, 1};
    int m_vSampling[3] = {2, 1, 1};
    QByteArray m_icc;
};

} // namespace tessarine

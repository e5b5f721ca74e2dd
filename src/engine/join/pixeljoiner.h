#pragma once
// Joins re-encoded tiles: each tile is decoded, its pixels put in place (where tiles overlap, the first tile in
// reading order gives them; padding beyond a tile's rectangle is left out), and the joined picture is encoded with
// libjpeg at the job's quality, with the first tile's sampling and ICC profile. It streams row by row: the tiles a
// row crosses are open at once, each decoded a scanline at a time, so memory grows with the picture's width.
//
// Failures (see joinfailures.h): a tile missing, damaged, of another size than its rectangle (or, padded, than
// the padded size), or with other colour components than the first; the output that cannot be written.

#include "engine/join/joinjob.h"

#include <QByteArray>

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
    void writeRows(Compressor& compressor);
    std::unique_ptr<Open> open(int index) const;

    JoinJob m_job;
    QRect m_area;
    int m_components = 3;
    int m_colorSpace = 0;      // J_COLOR_SPACE the tiles are decoded to, and the join encoded from
    int m_hSampling[3] = {2, 1, 1};
    int m_vSampling[3] = {2, 1, 1};
    QByteArray m_icc;
};

} // namespace tessarine

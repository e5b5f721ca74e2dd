#pragma once
// Holds written tiles against the picture they were cut from (--verify), both decoded by libjpeg through its
// public interface only: the check shares no code with the cut it checks. The picture is decoded again, top to
// bottom, and each tile's file is decoded alongside while the rows it covers go by; the squared differences of
// their samples are summed per tile.
//
// The samples compared are either the sample planes (jpeg_read_raw_data: each component at its own sampling, no
// upsampling, no colour conversion), when the tiles keep the picture's sampling and their edges fall on whole
// samples of every component, or else the rows as libjpeg decodes them (see JpegDecoder: RGB for YCbCr).
//
// Memory stays bounded: a few chunks of the picture's rows, and a chunk of rows for each tile being read (tiles
// are read a group of columns at a time, at most about kOpenAtOnce files open at once; the picture is decoded once
// for every group). Helper threads (LaneWorkers, every tile a lane) decode and compare the tiles of the chunks read
// while the calling thread decodes the next, and it helps them when they fall behind.

#include "engine/base/cutfailure.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace tessarine {

class Pulse;

class TileVerifier {
public:
    static constexpr int kOpenAtOnce = 128;

    // A tile: its rectangle in the source's rows, its JPEG file and the name it is known by (in messages). A
    // padded tile's file is larger than its rectangle: only its top-left rect.size() is compared.
    struct Tile {
        QRect rect;
        QString file;
        QString name;
    };
    // How much a tile differs from its rectangle: the sum of the squared differences of its samples (8-bit, every
    // sample compared: all channels of the rows, or every component's samples of the planes) and how many samples
    // were compared.
    struct Difference {
        quint64 squared = 0;
        quint64 samples = 0;
        bool identical() const { return squared == 0; }
        // 10 log10(255^2 / mean squared difference); infinite when identical.
        double psnrDb() const;
    };
    // The picture, top to bottom. open() starts it from the top (once for every group of columns); read(planes,
    // count) gives the next `count` image rows (fewer only at the end) and returns how many:
    //   - rows (planes false): `width` x `components` samples each, into planes[0][i];
    //   - sample planes (planes true): component c's rows into planes[c][i], planeWidth[c] samples each, c's
    //     rows being hSampling[c] / max and vSampling[c] / max of the image's (rounded up); count is a multiple
    //     of the rows of one row of MCUs (8 x the largest vSampling) but at the end.
    // Both throw CutFailure when the picture cannot be read.
    struct Source {
        int width = 0;
        int height = 0;
        int components = 0;
        bool planes = false;
        int hSampling[4] = {1, 1, 1, 1};
        int vSampling[4] = {1, 1, 1, 1};
        int planeWidth[4] = {};
        std::function<void()> open;
        std::function<int(unsigned char*** planes, int count)> read;
    };

    // The sample planes of the JPEG at path, decoded by libjpeg as stored (no EXIF orientation), with block
    // smoothing when `smoothing` (as a cut from the planes decodes them) or without (as lossless tiles hold their
    // blocks). Throws CutFailure for the path when it cannot be read.
    static Source planesOf(const QString& path, bool smoothing);

    // Compares every tile with its rectangle, with `helpers` threads beside the calling one. In the planes, a
    // tile's rectangle must start on whole samples of every component (it may end at the picture's edge inside
    // one), and its file must have the picture's components and sampling; in rows, its components. The pulse
    // beats between chunks, on the calling thread. Throws CutFailure (mismatch()) for a tile that cannot be
    // decoded or is not of its rectangle's size and layout.
    static QList<Difference> compare(const Source& source, const QList<Tile>& tiles, int helpers, Pulse& pulse);

    // The failure of a tile that does not hold its rectangle of the picture: Failure 5 (Cause::Request, the
    // tile's cell) "Tile <name> does not match the picture (--verify): <why>".
    static CutFailure mismatch(int cell, const QString& name, const QString& why);
};

} // namespace tessarine

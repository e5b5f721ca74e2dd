#pragma once
// Holds written tiles against the picture they were cut from (--verify). The picture is decoded again, top to
// bottom, and each tile's file is decoded alongside while the rows it covers go by; the squared differences of
// their samples are summed per tile. Memory stays bounded: a few chunks of the picture's rows, and a chunk of rows
// for each tile being read (tiles are read a group of columns at a time, at most about kOpenAtOnce files open at
// once; the picture is decoded once for every group). Helper threads (LaneWorkers, every tile a lane) decode and
// compare the tiles of the chunks read while the calling thread decodes the next, and it helps them when they
// fall behind.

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
    // How much a tile differs from its rectangle: the sum of the squared differences of its samples (8-bit, all
    // channels) and how many samples were compared.
    struct Difference {
        quint64 squared = 0;
        quint64 samples = 0;
        bool identical() const { return squared == 0; }
        // 10 log10(255^2 / mean squared difference); infinite when identical.
        double psnrDb() const;
    };
    // The picture's rows, top to bottom, `width` x `components` samples each: open() starts it from the top (once
    // for every group of columns), read(rows, count) gives the next rows and returns how many (fewer only at the
    // end); both throw CutFailure when the picture cannot be read.
    struct Source {
        int width = 0;
        int height = 0;
        int components = 0;
        std::function<void()> open;
        std::function<int(unsigned char** rows, int count)> read;
    };

    // Compares every tile with its rectangle, tiles decoded with plain upsampling when asked (see
    // JpegDecoder::setPlainUpsampling; the source must be decoded alike), with `helpers` threads beside the calling
    // one. The pulse beats between chunks, on the calling thread. Throws
    // CutFailure (mismatch()) for a tile that cannot be decoded or is not of its rectangle's size and samples.
    static QList<Difference> compare(const Source& source, const QList<Tile>& tiles, bool plainUpsampling,
                                     int helpers, Pulse& pulse);

    // The failure of a tile that does not hold its rectangle of the picture: Failure 5 (Cause::Request, the
    // tile's cell) "Tile <name> does not match the picture (--verify): <why>".
    static CutFailure mismatch(int cell, const QString& name, const QString& why);
};

} // namespace tessarine

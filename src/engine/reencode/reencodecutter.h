#pragma once
// The cutter (picClipImage): holds one picture and divides it into rows x cols equal cells (see
// TileGrid::equalCells), or into the grid of any GridShape (TileGrid::of: fixed-size tiles, overlapping tiles,
// padded tiles), then writes every cell as a JPEG tile.

#include "engine/base/cutfailure.h"
#include "engine/base/tilegrid.h"
#include "engine/picture/pictureholder.h"
#include "engine/picture/tileverifier.h"

#include <QSize>
#include <QString>
#include <functional>

namespace tessarine {

class ReencodeCutter : public PictureHolder {
public:
    ReencodeCutter();

    // Both counts start at 1. Throw CutFailure 5 (InvalidCall, Cause::Request) for values below 1 (checkCount).
    void setRows(int rows);
    void setCols(int cols);
    int rows() const { return m_shape.rows; }
    int cols() const { return m_shape.cols; }
    // Sets the whole shape (its counts checked as setRows and setCols check them).
    void setShape(const GridShape& shape);
    const GridShape& shape() const { return m_shape; }
    // The held picture's cells: rows x cols equal cells of whole pixels, width div cols by height div rows (the
    // pixels left over at the right and bottom edges belong to no cell), or the cells of the shape.
    TileGrid grid() const;
    int cellWidth() const;
    int cellHeight() const;
    int cellCount() const { return m_shape.rows * m_shape.cols; }

    // Threads that encode tiles beside the one that calls writeTiles (which decodes, and encodes too when they
    // fall behind); 0: that thread does everything. Default: LaneWorkers::helpersBeside(1), every processor for
    // one picture. A caller that cuts several pictures at once gives each its share. The tiles are the same
    // whatever the number.
    void setHelpers(int helpers);
    int helpers() const { return m_helpers; }

    // The check of a count of rows or columns: CutFailure 5 "Invalid procedure call or argument" below 1.
    static void checkCount(int count);
    // The failure of a picture smaller than its grid (cells of no pixels): CutFailure 5 (Cause::Request) "Picture
    // <path> (<w> x <h> pixels) is smaller than the grid of <rows> x <cols> cells.", detail without the path.
    static CutFailure smallerThanGrid(const QString& path, QSize picture, int rows, int cols);
    // The failure of a picture that a shape's grid does not fit (TileGrid::of() is empty): smallerThanGrid() for a
    // plain shape; otherwise "Picture <path> (<w> x <h> pixels) cannot be cut into <shape> ...", detail without
    // the path.
    static CutFailure gridFailure(const QString& path, QSize picture, const GridShape& shape);

    // Writes every cell of the held picture, cell k (0-based) lying in band k / cols and column k % cols, in the
    // order of k (a grid of more than 256 columns is cut 256 columns at a time: all bands of the first 256
    // columns, then of the next, the picture decoded once for each group). tileName(k) gives the path of cell k's
    // tile and is asked when that tile is about to be started.
    //
    // pulse() (may be null) runs on the calling thread just before every tile is started and, between those, at
    // least every few hundredths of a second while the picture is decoded and cut (between chunks of rows and
    // between the tiles' shares of a chunk that the calling thread encodes, and inside libjpeg while a
    // progressive or turned JPEG is decoded whole), those calls at most one every Pulse::kIntervalMs; the window
    // lets its events run there. It must not throw (it runs inside libjpeg). It may end the program
    // (ExitCleanup::exitNow): the staging folders that hold the unfinished tiles are registered there. The helpers
    // may still be encoding earlier chunks while it runs. It does not run while
    // the finished tiles are renamed, so an early end never leaves a picture half renamed.
    //
    // A JPEG is decoded once, band by band: the tiles of one band are encoded while its scanlines arrive, so memory
    // does not grow with the picture's height (a JPEG with an EXIF orientation other than 1 or 2 is decoded whole
    // first, since its displayed rows do not come in file order). Tiles carry the source's ICC profile, colour
    // space (grayscale, YCbCr, CMYK/YCCK) and sampling factors, and no other metadata.
    //
    // All or nothing: each tile is written in a staging folder inside its own folder (see StagingFolders), no
    // file staying open in between, and the tiles are renamed to their names only once the whole picture is read
    // and every tile written (see TileBatch). The first failure ends the picture: its staging folders are removed
    // with every unfinished tile (and, when a rename fails, the tiles already renamed are removed again), no tile
    // of it is left, and then it is thrown as a CutFailure:
    //   Tile     the tile that could not be started, written or renamed (cell() from 0, the errno): Failure 5
    //            "Cannot save the image. GDI+ Error:<n>" (CutFailure::tileWrite; a tile whose name is a
    //            write-protected file is one, see writeprotection.h)
    //   Source   a damaged or truncated JPEG, or nothing held: Failure 5 "Cannot read the picture <path>: <why>"
    //   TooBig   too large to decode: Failure 7 "Picture <path> is too big."
    //   Request  a picture smaller than the grid (Failure 5, smallerThanGrid) or a quality outside 0..255
    //            (Failure 6 "Overflow")
    //
    // With verify on, every tile is decoded once all are written, before any is renamed, and held against its
    // rectangle of the picture decoded again, both by libjpeg (TileVerifier): in the sample planes when the tiles
    // were cut from them, else in the rows as displayed. differences() then gives each cell's. A tile that cannot
    // be decoded, or is not its rectangle's size, fails the picture (TileVerifier::mismatch).
    void writeTiles(const std::function<QString(int cell)>& tileName, int quality, const std::function<void()>& pulse);

    void setVerify(bool on) { m_verify = on; }
    // Per cell, after writeTiles() with verify on.
    const QList<TileVerifier::Difference>& differences() const { return m_differences; }

private:
    GridShape m_shape;
    bool m_verify = false;
    QList<TileVerifier::Difference> m_differences;
    int m_helpers;
};

} // namespace tessarine

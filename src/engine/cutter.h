#pragma once
// The cutter (picClipImage): holds one picture and divides it into rows x cols equal cells, then writes every cell
// as a JPEG tile.

#include "engine/pictureholder.h"
#include "services/failure.h"

#include <QString>
#include <functional>

namespace tessarine {

class Cutter : public PictureHolder {
public:
    // Both counts start at 1. Throw Failure 5 (InvalidCall) for values below 1.
    void setRows(int rows);
    void setCols(int cols);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Whole-pixel cell size: width div cols, height div rows. The pixels left over at the right and bottom edges
    // belong to no cell.
    int cellWidth() const;
    int cellHeight() const;
    int cellCount() const { return m_rows * m_cols; }

    // Writes every cell of the held picture, cell k (0-based) lying in band k / cols and column k % cols, in the
    // order of k (a grid of more than 256 columns is cut 256 columns at a time: all bands of the first 256 columns,
    // then of the next, the picture decoded once for each group). tileName(k) gives the path of cell k's tile and
    // is asked when that tile is about to be started; beforeTile() runs just before it (the caller lets window
    // events run there). All callbacks run on the calling thread.
    //
    // A JPEG is decoded once, band by band: the tiles of one band are encoded while its scanlines arrive, so memory
    // does not grow with the picture's height (a JPEG with an EXIF orientation other than 1 or 2 is decoded whole
    // first, since its displayed rows do not come in file order). Tiles carry the source's ICC profile, colour
    // space (grayscale, YCbCr, CMYK/YCCK) and sampling factors, and no other metadata.
    //
    // Each tile is written under a temporary name in its folder and renamed when complete. A tile that fails calls
    // onTileFailure(k, failure) (Failure 5 "Cannot save the image. GDI+ Error:<n>") and the other tiles go on.
    // A failure of the source itself (damaged or truncated JPEG, too large to decode, nothing held) removes every
    // temporary file of the job, leaves the tiles not yet renamed unwritten, and calls onTileFailure(-1, failure)
    // once. A quality outside 0..255 reports Failure 6 (Overflow) as cell -1 and writes nothing; so does a picture
    // smaller than the grid (cells of no pixels), with Failure 5.
    void writeTiles(const std::function<QString(int cell)>& tileName, int quality,
                    const std::function<void()>& beforeTile,
                    const std::function<void(int cell, const Failure& failure)>& onTileFailure);

private:
    int m_rows = 1;
    int m_cols = 1;
};

} // namespace tessarine

#pragma once
// Lossless tiles: a JPEG cut in the compressed domain. The picture's DCT coefficients are read once and every tile
// is written from a copy of its blocks with the source's own quantisation tables, so nothing is decoded to pixels
// and nothing is encoded again: every tile, decoded, is exactly the source's pixels of its rectangle.
//
// Cut lines can only fall on the picture's block grid (its iMCU: 8 or 16 pixels each way, 32 across for 4:1:1).
// Each inner cut is the block edge nearest to the equal division; the last column and band reach the right and
// bottom edges, so no pixel is dropped (those tiles may be a little wider or narrower than the others). Tiles of
// a fixed size, and overlapping tiles, are laid on the same block grid (see TileGrid::onBlocks); any tiles whose
// rectangles start on it may be cut, overlapping or not.
//
// A turned picture (EXIF orientation 2..8) is cut along its displayed grid, and its tiles are numbered in the
// displayed order; each tile holds the stored blocks of its rectangle and carries the source's orientation, so it
// shows as that piece of the picture shows. Turning the blocks themselves is not exact: decoders round the inverse
// DCT differently once a block is transposed or mirrored (up to 3 levels in about one sample in twenty), and the
// partial blocks of a stored edge that is shown at the left or top cannot be placed there at all.
//
// Tiles carry the source's ICC profile, colour space (grayscale, YCbCr, RGB, CMYK/YCCK), sampling and coding mode
// (progressive stays progressive). No other metadata is copied.
//
// The usual JPEG (one sequential Huffman-coded scan, restart markers or not) is cut by copying its coded bits
// (ScanCopier): the tiles keep the source's tables, and only the DC differences at their rows' starts are coded
// again. That way streams: the file is read a chunk at a time and each tile's data goes to its staged file as its
// rows are read, so a picture of any size (up to libjpeg's 65500 x 65500, files over 2 GB included) is cut in a
// few megabytes. Any other picture (progressive, arithmetic-coded, several scans), or one the copier declines, has
// its coefficients read by libjpeg from the whole file in memory and copied block by block: then a baseline
// source's AC Huffman tables are reused and the other tables made for each tile, by two threads at once (a helper
// starts on the tiles of the rows already read while the calling thread still reads the rest, of a picture coded
// in one scan). That way is bounded by kMaxPictureBytes.

#include "engine/base/tilegrid.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace tessarine {

class Pulse;
class TileBatch;
struct StoredTile;

class LosslessCutter {
public:
    LosslessCutter();
    ~LosslessCutter();
    LosslessCutter(const LosslessCutter&) = delete;
    LosslessCutter& operator=(const LosslessCutter&) = delete;

    // Reads the header of the JPEG file at path (a regular file); a picture that is not copied by its coded bits
    // is read whole. Throws CutFailure: 53 no such file, 70 not readable, 5 not a JPEG or a damaged or unsupported
    // one, 7 when the lossless cut would need more than kMaxPictureBytes of memory ("too big": never for a picture
    // that streams). An arithmetic-coded picture is decoded once here to be checked (a scan of it cut short reads
    // without a warning otherwise); damage of any other picture is found while writeTiles() reads it (a
    // multi-scan picture missing scans included).
    void open(const QString& path);

    QSize displayedSize() const;
    QSize storedSize() const;
    int orientation() const;
    // The block grid in displayed pixels.
    QSize blockSize() const;

    // The displayed rectangles of rows x cols tiles, tile k lying in band k / cols and column k % cols. Throws
    // CutFailure 5 when the picture has fewer blocks across (or down) than the grid has columns (or bands).
    QList<QRect> grid(int rows, int cols) const;
    // The displayed rectangles of the tiles of any grid shape, laid on the block grid (TileGrid::onBlocks: size
    // and overlap snapped to the block); the plain rows x cols shape gives grid(rows, cols). `used` (may be null)
    // gets the grid itself. Throws CutFailure 5 when the shape does not fit the picture (too small for it, an
    // overlap as large as a tile, too many tiles).
    QList<QRect> grid(const GridShape& shape, TileGrid* used = nullptr) const;

    // Whether a picture the bit copier takes is cut by copying its coded bits (on at first). Off, every picture is
    // cut from its coefficients, which gives tiles of the same pixels: for checking one way against the other.
    void setCodedBitCopy(bool on) { m_codedBitCopy = on; }
    // With verify on, writeTiles() decodes every tile before any is renamed and holds it against its rectangle of
    // the picture, both decoded with plain upsampling (see JpegDecoder::setPlainUpsampling) in stored order: a
    // tile that differs in one sample fails the picture (TileVerifier::mismatch), and nothing of it is left.
    void setVerify(bool on) { m_verify = on; }
    // Threads that decode and compare tiles beside the calling one when verifying (default: the processors but
    // one; see LaneWorkers::helpersBeside).
    void setHelpers(int helpers);

    // How much the cut holds, for checking that small limits give the same tiles (set before open()): the chunk
    // in which the bit copier reads the scan, and the memory limit of the general way. 0: the usual (a quarter
    // of a megabyte; kMaxPictureBytes).
    struct Limits {
        std::size_t chunkBytes = 0;
        std::size_t memoryBytes = 0;
    };
    void setLimits(const Limits& limits) { m_limits = limits; }

    // Writes tile k (displayed rectangle cells[k], from grid()) to tileName(k), all or nothing (see TileStaging):
    // every tile is written under a temporary name first and all are renamed at the end. tileName is asked for
    // every tile first, on the calling thread. pulse() beats (see Pulse) between rows of coding units while coded
    // bits are copied, and between tiles and between chunks of the source while coefficients are read; it must not
    // throw (it may end the program through ExitCleanup::exitNow). Throws CutFailure: 5 damaged data, 7 too big, or
    // the tile file's failure ("Cannot write <tile>: <reason>"); nothing of the picture is left then.
    void writeTiles(const QList<QRect>& cells, const std::function<QString(int cell)>& tileName,
                    const std::function<void()>& pulse);

private:
    // The rows x cols grid on the block grid (see grid(rows, cols)).
    TileGrid plainGrid(int rows, int cols) const;
    struct State;
    // The check of the staged tiles that verify makes.
    void verify(const TileBatch& staged, const std::vector<StoredTile>& tiles, const QStringList& names,
                Pulse& pulse) const;

    std::unique_ptr<State> m_state;
    QString m_path;
    bool m_codedBitCopy = true;
    Limits m_limits;
    bool m_verify = false;
    int m_helpers = 0;
};

} // namespace tessarine

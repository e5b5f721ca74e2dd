/*
 * Cuts an opened JPEG into tiles without re-encoding its pixels, keeping the source and, once
 * made, its coefficient reader in m_state between calls. Size and grid queries answer in displayed
 * orientation, turning the stored size and block unit when the EXIF orientation swaps axes.
 * writeTiles maps each displayed cell back to a stored rectangle and first tries copying the coded
 * bits. When that declines, or the coefficients are already in memory, it cuts from the
 * coefficients. An optional check re-decodes the staged tiles and compares them with the picture
 * before they are renamed into place.
 */
#include "engine/lossless/losslesscutter.h"

#include "engine/base/exiforientation.h"
#include "engine/base/picturelimits.h"
#include "engine/base/pulse.h"
#include "engine/base/tilegrid.h"
#include "engine/lossless/coefficientreader.h"
#include "engine/lossless/losslesscuts.h"
#include "engine/lossless/losslesssource.h"
#include "engine/lossless/scancopier.h"
#include "engine/base/laneworkers.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/output/tilebatch.h"
#include "engine/output/writeprotection.h"
#include "engine/picture/tileverifier.h"
#include "services/pathhelpers.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace tessarine {

namespace {

// A failure of the caller's request rather than of the picture, carrying the same text as message
// and detail.
CutFailure requestFailure(const QString& text)
{
    return CutFailure(FailureNumber::InvalidCall, text, CutFailure::Cause::Request, text);
}

} // namespace

// Source and reader share one lifetime, so resetting m_state drops both together.
struct LosslessCutter::State {
    LosslessSource source;
    std::unique_ptr<CoefficientReader> reader; // made once the file is held whole; its coefficients, once read,
                                               // serve every later cut

    State(const QString& path, std::size_t memoryBytes) : source(path, memoryBytes) {}
    bool transposed() const { return OrientationSwapsAxes(source.orientation()); }
    // True only after a full read has succeeded; from then on bit copying is skipped and failures
    // no longer discard the state.
    bool coefficientsRead() const { return reader && reader->done(); }
};

LosslessCutter::LosslessCutter() : m_helpers(LaneWorkers::helpersBeside(1)) {}

// A negative count becomes 0.
void LosslessCutter::setHelpers(int helpers)
{
    m_helpers = std::max(0, helpers);
}
LosslessCutter::~LosslessCutter() = default;

void LosslessCutter::open(const QString& path)
{
    // The old picture is dropped first, so if the new source's constructor throws, no picture is
    // left open.
    m_state.reset();
    m_path = path;
    // A memory limit of 0 means the default kMaxPictureBytes.
    m_state = std::make_unique<State>(path, m_limits.memoryBytes ? m_limits.memoryBytes : kMaxPictureBytes);
}

int LosslessCutter::orientation() const
{
    // With no picture open this reports 1, which needs no turning.
    return m_state ? m_state->source.orientation() : 1;
}

QSize LosslessCutter::storedSize() const
{
    if (!m_state)
        return QSize();
    const jpeg_decompress_struct& cinfo = m_state->source.cinfo();
    return QSize(int(cinfo.image_width), int(cinfo.image_height));
}

QSize LosslessCutter::displayedSize() const
{
    const QSize stored = storedSize();
    // For example, a stored 4000 x 3000 picture whose orientation swaps axes is displayed as 3000
    // x 4000.
    return m_state && m_state->transposed() ? stored.transposed() : stored;
}

QSize LosslessCutter::blockSize() const
{
    if (!m_state)
        return QSize();
    const QSize stored(m_state->source.unitWidth(), m_state->source.unitHeight());
    // The block unit turns the same way, so a stored 16 x 8 unit is 8 x 16 on the displayed axes.
    return m_state->transposed() ? stored.transposed() : stored;
}

QList<QRect> LosslessCutter::grid(int rows, int cols) const
{
    return plainGrid(rows, cols).cells();
}

TileGrid LosslessCutter::plainGrid(int rows, int cols) const
{
    if (!m_state)
        throw requestFailure(QStringLiteral("No picture is open"));
    const QSize size = displayedSize();
    const QSize block = blockSize();
    // A displayed axis runs against the stored block grid when its first displayed pixels are a stored right or
    // bottom edge.
    const int o = m_state->source.orientation();
    const QList<int> xs = TileGrid::blockSnappedEdges(size.width(), cols, block.width(), DisplayedAxis(o, true).mirrored);
    const QList<int> ys =
        TileGrid::blockSnappedEdges(size.height(), rows, block.height(), DisplayedAxis(o, false).mirrored);
    // An empty list of edges means the columns cannot be placed on block boundaries of this width.
    if (xs.isEmpty())
        throw requestFailure(QStringLiteral("The picture is too narrow for %1 columns on its %2-pixel block grid")
                                 .arg(cols)
                                 .arg(block.width()));
    if (ys.isEmpty())
        throw requestFailure(QStringLiteral("The picture is too low for %1 rows on its %2-pixel block grid")
                                 .arg(rows)
                                 .arg(block.height()));
    return TileGrid::fromEdges(xs, ys);
}

QList<QRect> LosslessCutter::grid(const GridShape& shape, TileGrid* used) const
{
    // A plain shape takes the simple rows-by-columns path; other shapes are laid out by
    // TileGrid::onBlocks.
    if (shape.plain()) {
        const TileGrid plain = plainGrid(shape.rows, shape.cols);
        if (used)
            *used = plain;
        return plain.cells();
    }
    if (!m_state)
        throw requestFailure(QStringLiteral("No picture is open"));
    const TileGrid grid = TileGrid::onBlocks(shape, displayedSize(), blockSize(), m_state->source.orientation());
    if (grid.isEmpty()) {
        // The message reports the shape after snapping to blocks, which may differ from the one
        // asked for.
        const GridShape on = TileGrid::snappedToBlocks(shape, blockSize());
        throw requestFailure(QStringLiteral("The picture (%1 x %2 pixels) cannot be cut into %3 on its %4 x %5 "
                                            "block grid")
                                 .arg(displayedSize().width())
                                 .arg(displayedSize().height())
                                 .arg(ShapeText(on))
                                 .arg(blockSize().width())
                                 .arg(blockSize().height()));
    }
    if (used)
        *used = grid;
    return grid.cells();
}

void LosslessCutter::verify(const TileBatch& staged, const std::vector<StoredTile>& tiles, const QStringList& names,
                            Pulse& pulse) const
{
    // Staged files are matched to cells by their encoded target name, and files with no matching
    // name are skipped.
    QHash<QByteArray, int> cellOf;
    for (qsizetype k = 0; k < names.size(); ++k)
        cellOf.insert(QFile::encodeName(names[k]), int(k));
    // A cell with no staged file keeps a default entry.
    QList<TileVerifier::Tile> checked(names.size());
    for (const TileBatch::File& file : staged.files()) {
        const int k = cellOf.value(file.target, -1);
        if (k < 0)
            continue;
        const StoredTile& t = tiles[std::size_t(k)];
        checked[k] = {QRect(t.x, t.y, t.width, t.height), QFile::decodeName(file.staged), GetFileName(names[k])};
    }
    // The picture's sample planes in stored order, as its tiles hold its blocks: no block smoothing.
    const QList<TileVerifier::Difference> differences =
        TileVerifier::compare(TileVerifier::planesOf(m_path, false), checked, m_helpers, pulse);
    // The first differing tile fails the whole picture, reported by its cell index.
    for (qsizetype k = 0; k < differences.size(); ++k)
        if (!differences[k].identical())
            throw TileVerifier::mismatch(int(k), checked[k].name,
                                         QStringLiteral("its pixels differ from the picture's (PSNR %1 dB)")
                                             .arg(differences[k].psnrDb(), 0, 'f', 2));
}

void LosslessCutter::writeTiles(const QList<QRect>& cells, const std::function<QString(int cell)>& tileName,
                                const std::function<void()>& pulse)
{
    if (!m_state)
        throw requestFailure(QStringLiteral("No picture is open"));
    LosslessSource& source = m_state->source;
    Pulse beat(pulse);
    // Every tile's stored rectangle, and its name, is made here on the calling thread.
    const int o = source.orientation();
    // The tiles keep the stored pixel order, so each one carries the orientation tag again unless
    // the orientation is 1.
    const QByteArray exif = o != 1 ? OrientationExifBlock(o) : QByteArray();
    const QSize stored = storedSize();
    std::vector<StoredTile> tiles;
    QStringList names;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        // The stored rectangle of the displayed cell: the stored pixels of its two opposite corners.
        const QRect& cell = cells[k];
        int ax = 0, ay = 0, bx = 0, by = 0;
        StoredPixelOf(o, cell.left(), cell.top(), stored.width(), stored.height(), ax, ay);
        StoredPixelOf(o, cell.right(), cell.bottom(), stored.width(), stored.height(), bx, by);
        // For example, corners mapping to stored (799, 0) and (0, 599) give a tile at 0, 0 that is
        // 800 x 600.
        const StoredTile tile{std::min(ax, bx), std::min(ay, by), std::abs(bx - ax) + 1, std::abs(by - ay) + 1};
        // Only the start of a tile is checked here; its far edge may fall at the picture's edge.
        if (tile.x % source.unitWidth() != 0 || tile.y % source.unitHeight() != 0)
            throw requestFailure(QStringLiteral("A tile does not start on the block grid"));
        tiles.push_back(tile);
        names << tileName(int(k));
        // Every name is checked before any tile is written, so a protected target refuses the
        // request with nothing staged.
        refuseWriteProtected(names.last(), int(k));
    }
    // The usual kind of JPEG is cut by copying its coded bits; any other, or one the copier finds unusual, from
    // its blocks' coefficients. A picture the general way cannot take either is refused by libjpeg's memory
    // limit ("too big").
    StagedCheck check;
    if (m_verify)
        check = [&](const TileBatch& staged) { verify(staged, tiles, names, beat); };
    // Bit copying reads the scan from the file, so it is tried only while the coefficients are not
    // yet in memory and the file is not held whole; a false return falls through to the
    // coefficients.
    if (m_codedBitCopy && !m_state->coefficientsRead() && !source.heldWhole() && ScanCopier::suits(source.cinfo())) {
        if (CutByCopyingBits(source, tiles, names, exif, beat,
                             m_limits.chunkBytes ? m_limits.chunkBytes : ScanCopier::kChunk, check))
            return;
    }
    try {
        // The reader is made right after the file is held whole and before any coefficient is
        // read, because its constructor must hook the memory manager first.
        if (!m_state->reader) {
            source.holdWhole(beat);
            m_state->reader = std::make_unique<CoefficientReader>(source);
        }
        CutFromCoefficients(source, *m_state->reader, tiles, names, exif, beat, check);
    } catch (const CutFailure&) {
        // Once the coefficients have been read, a later failure such as a tile write keeps the
        // state, and the next cut reuses them.
        if (!m_state->coefficientsRead())
            m_state.reset(); // the decompressor cannot go on after a failure
        throw;
    }
}

} // namespace tessarine

#include "engine/reencode/reencodecutter.h"

#include "engine/base/laneworkers.h"
#include "engine/base/pulse.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilebatch.h"
#include "engine/picture/planestream.h"
#include "engine/picture/rowsource.h"
#include "engine/reencode/bandtiles.h"
#include "engine/reencode/planefeed.h"
#include "engine/reencode/rowfeed.h"

#include "services/pathhelpers.h"

#include <QFile>

#include <algorithm>
#include <memory>

namespace tessarine {

namespace {

// Tiles encoded at the same time. Each holds a libjpeg encoder and its output buffer (but no open file), so a grid
// with more columns than this is cut in groups of columns, the picture being decoded once for each group.
constexpr int kMaxTilesAtOnce = 256;

// Whether every cell edge of the grid falls on whole samples of every component of the planes, and its bands
// come one after the other (the planes are decoded into a ring of a few rows of MCUs, never read twice).
bool planesFit(const PlaneStream& planes, const TileGrid& grid)
{
    if (grid.isEmpty() || grid.padded() || grid.bandsOverlap())
        return false;
    const QSize cell = grid.cell(0).size();
    if (!planes.fitsCells(cell.width(), cell.height()))
        return false;
    for (const Span& column : grid.columns())
        if (!planes.fitsCells(column.start, 0) || !planes.fitsCells(column.length, 0))
            return false;
    for (const Span& band : grid.bands())
        if (!planes.fitsCells(0, band.start) || !planes.fitsCells(0, band.length))
            return false;
    return true;
}

// The feed of the cutter's picture: its own sample planes when it is a JPEG shown as stored whose cell edges fall
// on whole samples of every component, else its rows as displayed.
std::unique_ptr<TileFeed> openFeed(const ReencodeCutter& cutter, int quality, Pulse& pulse)
{
    if (cutter.kind() == PictureHolder::Kind::Jpeg && cutter.exifOrientation() == 1) {
        auto planes = std::make_unique<PlaneStream>();
        planes->open(cutter.path(), &pulse);
        const TileGrid grid =
            TileGrid::of(cutter.shape(), QSize(planes->header().width, planes->header().height));
        if (planesFit(*planes, grid))
            return std::make_unique<PlaneFeed>(std::move(planes), cutter.path(), grid, quality, pulse);
    }
    return std::make_unique<RowFeed>(cutter, cutter.shape(), quality, pulse);
}

// Writes every tile of the feed's grid to its staged file, group of columns by group, band by band, chunk by
// chunk; the finished tiles join `finished`. The calling thread fills the chunks in turn while the workers'
// helpers encode the chunks filled before.
void writeGrid(TileFeed& feed, const std::function<QString(int cell)>& tileName, Pulse& pulse,
               StagingFolders& staging, TileBatch& finished, LaneWorkers& workers)
{
    const TileGrid& grid = feed.grid();
    for (int first = 0; first < grid.cols(); first += kMaxTilesAtOnce) {
        const int count = std::min(kMaxTilesAtOnce, grid.cols() - first);
        feed.startGroup(first, count);
        for (int band = 0; band < grid.rows(); ++band) {
            const Span& rows = grid.bands()[band];
            const int height = grid.tileSize(band * grid.cols()).height();
            BandTiles tiles(workers, band * grid.cols() + first, count);
            tiles.start([&feed](int cell) { return feed.formatOf(cell); }, tileName, pulse, staging);
            int chunk = 0;
            for (int done = 0; done < height;) {
                tiles.makeRoom(TileFeed::kChunks - 1, pulse); // the chunk to fill is encoded no more
                done += feed.fill(chunk, rows, done);
                tiles.post([&feed, chunk](std::size_t j, TileEncoder& encoder) { feed.feed(chunk, j, encoder); });
                pulse.beat();
                chunk = (chunk + 1) % TileFeed::kChunks;
            }
            tiles.finish(pulse, finished);
        }
        feed.endGroup();
    }
}

// The tiles of the batch, by cell, as TileVerifier takes them.
QList<TileVerifier::Tile> verifiedTiles(const TileGrid& grid, const TileBatch& finished)
{
    QList<TileVerifier::Tile> tiles(grid.count());
    for (const TileBatch::File& file : finished.files())
        tiles[file.cell] = {grid.cell(file.cell), QFile::decodeName(file.staged),
                            GetFileName(QFile::decodeName(file.target))};
    return tiles;
}

// Every tile of the batch held against its cell of the holder's picture, decoded again by libjpeg as the cut
// decoded it: the sample planes when the tiles were cut from them, else the rows as displayed.
QList<TileVerifier::Difference> verifyTiles(const PictureHolder& holder, const TileGrid& grid, bool fromPlanes,
                                            const TileBatch& finished, int helpers, Pulse& pulse)
{
    if (fromPlanes)
        return TileVerifier::compare(TileVerifier::planesOf(holder.path(), true), verifiedTiles(grid, finished),
                                     helpers, pulse);
    std::unique_ptr<RowSource> rows = RowSource::open(holder, &pulse);
    bool fresh = true; // the first pass reads the rows opened here
    TileVerifier::Source source;
    source.width = rows->width();
    source.height = rows->height();
    source.components = rows->components();
    source.open = [&] {
        if (!std::exchange(fresh, false))
            rows = RowSource::open(holder, &pulse);
    };
    source.read = [&](unsigned char*** into, int count) { return rows->read(into[0], count); };
    return TileVerifier::compare(source, verifiedTiles(grid, finished), helpers, pulse);
}

} // namespace

void ReencodeCutter::checkCount(int count)
{
    if (count < 1) {
        const QString text = QStringLiteral("Invalid procedure call or argument");
        throw CutFailure(FailureNumber::InvalidCall, text, CutFailure::Cause::Request, text);
    }
}

CutFailure ReencodeCutter::smallerThanGrid(const QString& path, QSize picture, int rows, int cols)
{
    const QString detail = QStringLiteral("(%1 x %2 pixels) is smaller than the grid of %3 x %4 cells.")
                               .arg(picture.width())
                               .arg(picture.height())
                               .arg(rows)
                               .arg(cols);
    return CutFailure(FailureNumber::InvalidCall, QStringLiteral("Picture ") + path + QLatin1Char(' ') + detail,
                      CutFailure::Cause::Request, detail);
}

CutFailure ReencodeCutter::gridFailure(const QString& path, QSize picture, const GridShape& shape)
{
    if (shape.plain())
        return smallerThanGrid(path, picture, shape.rows, shape.cols);
    const QString detail = QStringLiteral("(%1 x %2 pixels) cannot be cut into %3 (it is too small for them, or "
                                          "they would be more than %4 across or down).")
                               .arg(picture.width())
                               .arg(picture.height())
                               .arg(ShapeText(shape))
                               .arg(TileGrid::kMaxSpans);
    return CutFailure(FailureNumber::InvalidCall, QStringLiteral("Picture ") + path + QLatin1Char(' ') + detail,
                      CutFailure::Cause::Request, detail);
}

ReencodeCutter::ReencodeCutter() : m_helpers(LaneWorkers::helpersBeside(1)) {}

void ReencodeCutter::setHelpers(int helpers)
{
    m_helpers = std::max(0, helpers);
}

void ReencodeCutter::setRows(int rows)
{
    checkCount(rows);
    m_shape.rows = rows;
}

void ReencodeCutter::setCols(int cols)
{
    checkCount(cols);
    m_shape.cols = cols;
}

void ReencodeCutter::setShape(const GridShape& shape)
{
    checkCount(shape.rows);
    checkCount(shape.cols);
    m_shape = shape;
}

TileGrid ReencodeCutter::grid() const
{
    return TileGrid::of(m_shape, QSize(width(), height()));
}

int ReencodeCutter::cellWidth() const
{
    return grid().cell(0).width();
}

int ReencodeCutter::cellHeight() const
{
    return grid().cell(0).height();
}

void ReencodeCutter::writeTiles(const std::function<QString(int cell)>& tileName, int quality,
                                const std::function<void()>& pulse)
{
    CheckTileQuality(quality);
    // Tiles are renamed to their names only when the whole picture has been read and every tile written: a
    // picture that fails half-way leaves no tile of it, and its staging folders are gone before it is thrown
    // (the finished tiles go first, then the folders).
    Pulse beat(pulse);
    StagingFolders staging;
    TileBatch finished(TileBatch::Wording::Status);
    m_differences.clear();
    TileGrid grid;
    bool fromPlanes = false;
    {
        LaneWorkers workers(m_helpers); // after the staging folders: no helper outlives the tiles it writes
        const std::unique_ptr<TileFeed> feed = openFeed(*this, quality, beat);
        grid = feed->grid();
        fromPlanes = feed->format().planes;
        writeGrid(*feed, tileName, beat, staging, finished, workers);
    }
    if (m_verify)
        m_differences = verifyTiles(*this, grid, fromPlanes, finished, m_helpers, beat);
    finished.commit();
}

} // namespace tessarine

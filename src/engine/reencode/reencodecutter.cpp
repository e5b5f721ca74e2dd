#include "engine/reencode/reencodecutter.h"

#include "engine/base/backgroundworker.h"
#include "engine/reencode/jpegwriter.h"
#include "engine/picture/planestream.h"
#include "engine/base/pulse.h"
#include "engine/picture/rowsource.h"
#include "engine/output/stagingfolders.h"
#include "engine/reencode/tileencoder.h"
#include "services/exitcleanup.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tessarine {

namespace {

// Rows decoded in one go and handed to every tile of the band: at most kRowsAtOnce, and fewer for very wide
// pictures, so that a chunk takes a few hundredths of a second at most and the pulse keeps its pace.
constexpr int kRowsAtOnce = 64;
constexpr std::size_t kPixelsAtOnce = 1 << 20;
// Tiles encoded at the same time. Each holds a libjpeg encoder and its output buffer (but no open file), so a grid
// with more columns than this is cut in groups of columns, the picture being decoded once for each group.
constexpr int kMaxTilesAtOnce = 256;

using TileNameFn = std::function<QString(int cell)>;

// Why a picture was not cut: the tile that failed (-1: the picture itself) and its failure.
struct CutFailure {
    int cell;
    Failure failure;
};
using Outcome = std::optional<CutFailure>; // empty while all goes well

Outcome tileFailure(int cell, int status)
{
    return CutFailure{cell, writeFailure(status)};
}

Outcome sourceFailure(const QString& path, const QString& error, bool tooBig)
{
    if (tooBig)
        return CutFailure{-1, Failure(FailureNumber::OutOfMemory,
                                      QStringLiteral("Picture ") + path + QStringLiteral(" is too big."))};
    return CutFailure{-1, Failure(FailureNumber::InvalidCall,
                                  QStringLiteral("Cannot read the picture ") + path + QStringLiteral(": ") + error)};
}

// The tiles of the picture written so far, each complete in its staging folder. Destroying them removes the files
// not yet renamed into place.
class FinishedTiles {
public:
    void add(int cell, std::unique_ptr<TileEncoder> encoder) { m_tiles.emplace_back(cell, std::move(encoder)); }

    // Renames every tile to its name. When one cannot be renamed, the tiles renamed before it are removed again and
    // the others discarded, so the picture leaves none of its tiles. An early end from another thread waits until
    // the renaming is done, so it never leaves a picture half renamed.
    Outcome commit()
    {
        Outcome outcome;
        ExitCleanup::withEndHeld([&] { outcome = renameAll(); });
        return outcome;
    }

    void discard() { m_tiles.clear(); }

private:
    Outcome renameAll()
    {
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            const int status = m_tiles[i].second->commit();
            if (status == WriteStatus::Ok)
                continue;
            for (std::size_t r = 0; r < i; ++r)
                m_tiles[r].second->withdraw();
            const int cell = m_tiles[i].first;
            m_tiles.clear();
            return tileFailure(cell, status);
        }
        m_tiles.clear();
        return std::nullopt;
    }

    std::vector<std::pair<int, std::unique_ptr<TileEncoder>>> m_tiles;
};

// The tiles of one band (or of a group of its columns) while they are written: started together, fed chunk by
// chunk by the background worker, finished together. The first tile that fails ends the band (and the picture);
// the worker is never left using the encoders of a band that is gone.
class BandTiles {
public:
    BandTiles(BackgroundWorker& worker, int firstCell, int count)
        : m_worker(worker), m_firstCell(firstCell), m_encoders(std::size_t(count)),
          m_statuses(std::size_t(count), WriteStatus::Ok)
    {
    }
    ~BandTiles() { m_worker.wait(); }
    BandTiles(const BandTiles&) = delete;
    BandTiles& operator=(const BandTiles&) = delete;

    // Starts every tile, the pulse running just before each.
    Outcome start(const TileFormat& format, const TileNameFn& tileName, Pulse& pulse, StagingFolders& staging)
    {
        for (std::size_t j = 0; j < m_encoders.size(); ++j) {
            pulse.now();
            auto encoder = std::make_unique<TileEncoder>(tileName(m_firstCell + int(j)), staging);
            const int status = encoder->begin(format);
            if (status != WriteStatus::Ok)
                return tileFailure(m_firstCell + int(j), status);
            m_encoders[j] = std::move(encoder);
        }
        return std::nullopt;
    }

    // Hands the next chunk to the worker once it is done with the previous one; on the worker, feed(j, encoder)
    // runs for every tile j and returns its status. Posts nothing when a tile failed on the previous chunk.
    template <class Feed> Outcome post(Feed feed)
    {
        if (Outcome failure = waitForWorker())
            return failure;
        m_worker.post([this, feed] {
            for (std::size_t j = 0; j < m_encoders.size(); ++j) {
                m_statuses[j] = feed(j, *m_encoders[j]);
                if (m_statuses[j] != WriteStatus::Ok)
                    break; // the picture has failed: its other tiles are of no use
            }
        });
        return std::nullopt;
    }

    // Completes every tile; they join `finished`.
    Outcome finish(FinishedTiles& finished)
    {
        if (Outcome failure = waitForWorker())
            return failure;
        for (std::size_t j = 0; j < m_encoders.size(); ++j) {
            const int status = m_encoders[j]->finish();
            if (status != WriteStatus::Ok)
                return tileFailure(m_firstCell + int(j), status);
            finished.add(m_firstCell + int(j), std::move(m_encoders[j]));
        }
        return std::nullopt;
    }

private:
    // Waits for the worker; the first tile that failed on its last chunk, if any.
    Outcome waitForWorker()
    {
        m_worker.wait();
        for (std::size_t j = 0; j < m_statuses.size(); ++j)
            if (m_statuses[j] != WriteStatus::Ok)
                return tileFailure(m_firstCell + int(j), m_statuses[j]);
        return std::nullopt;
    }

    BackgroundWorker& m_worker;
    int m_firstCell;
    std::vector<std::unique_ptr<TileEncoder>> m_encoders;
    std::vector<int> m_statuses; // written by the worker
};

// Cuts a JPEG whose cell edges fall on whole samples of every component straight from its sample planes (see
// PlaneStream). The same order and pulse as the row path of ReencodeCutter::writeTiles.
Outcome writePlaneTiles(std::unique_ptr<PlaneStream> stream, const QString& path, int rows, int cols, int quality,
                        const TileNameFn& tileName, Pulse& pulse, StagingFolders& staging, FinishedTiles& finished)
{
    const JpegHeader header = stream->header();
    const int components = header.components;
    TileFormat format;
    format.width = header.width / cols;
    format.height = header.height / rows;
    format.components = components;
    format.colorSpace = header.colorSpace;
    for (int c = 0; c < 4; ++c) {
        format.hSampling[c] = header.hSampling[c];
        format.vSampling[c] = header.vSampling[c];
    }
    format.quality = quality;
    format.icc = header.icc;
    format.planes = true;
    const int hMax = stream->hMax();
    const int vMax = stream->vMax();
    const int chunkRows = vMax * 8; // image rows in one row of MCUs

    BackgroundWorker worker;
    for (int first = 0; first < cols; first += kMaxTilesAtOnce) {
        const int count = std::min(kMaxTilesAtOnce, cols - first);
        if (!stream) {
            QString error;
            bool tooBig = false;
            stream = std::make_unique<PlaneStream>();
            if (!stream->open(path, error, tooBig, &pulse) || stream->header().width != header.width ||
                stream->header().height != header.height || !stream->fitsCells(format.width, format.height))
                return sourceFailure(path, error.isEmpty() ? QStringLiteral("The picture changed.") : error, tooBig);
        }
        // Row pointers of one chunk for every tile and component; two sets, one being encoded by the worker
        // while this thread fills the other.
        std::vector<unsigned char*> pointers[2];
        std::vector<unsigned char**> planes[2];
        std::size_t perTile = 0;
        for (int c = 0; c < components; ++c)
            perTile += std::size_t(header.vSampling[c]) * 8;
        for (int b = 0; b < 2; ++b) {
            pointers[b].resize(perTile * std::size_t(count));
            planes[b].resize(std::size_t(components) * std::size_t(count));
        }
        for (int band = 0; band < rows; ++band) {
            BandTiles tiles(worker, band * cols + first, count);
            if (Outcome failure = tiles.start(format, tileName, pulse, staging))
                return failure;
            const int bandTop = band * format.height;
            const int bandEnd = bandTop + format.height;
            int current = 0;
            for (int top = bandTop; top < bandEnd; top += chunkRows) {
                if (!stream->decodeUpTo(std::min(top + chunkRows, bandEnd))) {
                    const QString error = stream->error();
                    return sourceFailure(path, error.isEmpty() ? QStringLiteral("The picture ended early.") : error,
                                         false);
                }
                // Component rows of this chunk; rows below the band repeat the band's last row.
                std::size_t at = 0;
                for (int j = 0; j < count; ++j) {
                    for (int c = 0; c < components; ++c) {
                        const int vs = header.vSampling[c];
                        const int x0 = (first + j) * format.width * header.hSampling[c] / hMax;
                        const int firstRow = top * vs / vMax;
                        const int lastRow = bandEnd * vs / vMax - 1;
                        planes[current][std::size_t(j) * std::size_t(components) + std::size_t(c)] =
                            &pointers[current][at];
                        for (int i = 0; i < vs * 8; ++i)
                            pointers[current][at++] = stream->row(c, std::min(firstRow + i, lastRow)) + x0;
                    }
                }
                if (Outcome failure = tiles.post([&planes, current, components](std::size_t j, TileEncoder& encoder) {
                        return encoder.writePlanes(&planes[current][j * std::size_t(components)]);
                    }))
                    return failure;
                pulse.beat();
                current = 1 - current;
            }
            if (Outcome failure = tiles.finish(finished))
                return failure;
        }
        stream.reset(); // the rows below the last band are never decoded
    }
    return std::nullopt;
}

// Cuts the rows of the holder's picture as displayed (see RowSource): every path that the plane path cannot take.
Outcome writeRowTiles(const PictureHolder& holder, int rows, int cols, int quality, const TileNameFn& tileName,
                      Pulse& pulse, StagingFolders& staging, FinishedTiles& finished)
{
    QString error;
    bool tooBig = false;
    std::unique_ptr<RowSource> source = RowSource::open(holder, error, tooBig, &pulse);
    if (!source)
        return sourceFailure(holder.path(), error, tooBig);

    TileFormat format;
    format.width = source->width() / cols;
    format.height = source->height() / rows;
    if (format.width == 0 || format.height == 0) {
        // Cells of no pixels: one failure for the picture rather than one per (possibly millions of) tile.
        const QString text = QStringLiteral("Picture %1 (%2 x %3 pixels) is smaller than the grid of %4 x %5 cells.");
        return CutFailure{-1, Failure(FailureNumber::InvalidCall,
                                      text.arg(holder.path(), QString::number(source->width()),
                                               QString::number(source->height()), QString::number(rows),
                                               QString::number(cols)))};
    }
    format.components = source->components();
    format.colorSpace = source->colorSpace();
    for (int c = 0; c < 4; ++c) {
        format.hSampling[c] = source->hSampling(c);
        format.vSampling[c] = source->vSampling(c);
    }
    format.quality = quality;
    format.icc = source->icc();

    const std::size_t rowBytes = source->rowBytes();
    const int rowsAtOnce = int(std::clamp<std::size_t>(kPixelsAtOnce / std::size_t(source->width()), 8, kRowsAtOnce));
    const std::size_t sliceOffset = std::size_t(format.width) * std::size_t(format.components);
    // Two chunks of rows: the background worker encodes one into the band's tiles while this thread decodes the
    // next into the other.
    std::vector<unsigned char> buffers[2];
    try {
        buffers[0].resize(rowBytes * std::size_t(rowsAtOnce));
        buffers[1].resize(rowBytes * std::size_t(rowsAtOnce));
    } catch (const std::bad_alloc&) {
        return sourceFailure(holder.path(), QString(), true);
    }
    std::vector<unsigned char*> rowPointers[2];
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < rowsAtOnce; ++i)
            rowPointers[b].push_back(buffers[b].data() + std::size_t(i) * rowBytes);

    BackgroundWorker worker;
    for (int first = 0; first < cols; first += kMaxTilesAtOnce) {
        const int count = std::min(kMaxTilesAtOnce, cols - first);
        if (!source) {
            source = RowSource::open(holder, error, tooBig, &pulse);
            if (!source || source->width() / cols != format.width || source->height() / rows != format.height ||
                source->rowBytes() != rowBytes)
                return sourceFailure(holder.path(), source ? QStringLiteral("The picture changed.") : error, tooBig);
        }
        for (int band = 0; band < rows; ++band) {
            BandTiles tiles(worker, band * cols + first, count);
            if (Outcome failure = tiles.start(format, tileName, pulse, staging))
                return failure;
            const std::size_t groupOffset = std::size_t(first) * sliceOffset;
            int current = 0;
            for (int done = 0; done < format.height;) {
                const int want = std::min(rowsAtOnce, format.height - done);
                const int got = source->read(rowPointers[current].data(), want);
                if (got != want)
                    return sourceFailure(holder.path(),
                                         got < 0 ? source->error() : QStringLiteral("The picture ended early."), false);
                if (Outcome failure = tiles.post([&rowPointers, current, got, sliceOffset,
                                                  groupOffset](std::size_t j, TileEncoder& encoder) {
                        unsigned char* slice[kRowsAtOnce];
                        for (int i = 0; i < got; ++i)
                            slice[i] = rowPointers[current][std::size_t(i)] + groupOffset + j * sliceOffset;
                        return encoder.write(slice, got);
                    }))
                    return failure;
                pulse.beat();
                current = 1 - current;
                done += got;
            }
            if (Outcome failure = tiles.finish(finished))
                return failure;
        }
        source.reset(); // the rows below the last band are never decoded
    }
    return std::nullopt;
}

// Writes every tile of the cutter's picture to its temporary file.
Outcome writeAllTiles(const ReencodeCutter& cutter, int quality, const TileNameFn& tileName, Pulse& pulse,
                      StagingFolders& staging, FinishedTiles& finished)
{
    if (quality < 0 || quality > 255)
        return CutFailure{-1, Failure(FailureNumber::Overflow, QStringLiteral("Overflow"))};
    if (cutter.kind() == PictureHolder::Kind::Jpeg && cutter.exifOrientation() == 1) {
        QString error;
        bool tooBig = false;
        auto planes = std::make_unique<PlaneStream>();
        if (!planes->open(cutter.path(), error, tooBig, &pulse))
            return sourceFailure(cutter.path(), error, tooBig);
        const int cw = planes->header().width / cutter.cols();
        const int ch = planes->header().height / cutter.rows();
        if (cw > 0 && ch > 0 && planes->fitsCells(cw, ch))
            return writePlaneTiles(std::move(planes), cutter.path(), cutter.rows(), cutter.cols(), quality, tileName,
                                   pulse, staging, finished);
    }
    return writeRowTiles(cutter, cutter.rows(), cutter.cols(), quality, tileName, pulse, staging, finished);
}

} // namespace

void ReencodeCutter::setRows(int rows)
{
    if (rows < 1)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    m_rows = rows;
}

void ReencodeCutter::setCols(int cols)
{
    if (cols < 1)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    m_cols = cols;
}

int ReencodeCutter::cellWidth() const
{
    return width() / m_cols;
}

int ReencodeCutter::cellHeight() const
{
    return height() / m_rows;
}

void ReencodeCutter::writeTiles(const std::function<QString(int cell)>& tileName, int quality,
                        const std::function<void()>& pulse,
                        const std::function<void(int cell, const Failure& failure)>& onTileFailure)
{
    // Tiles are renamed to their names only when the whole picture has been read and every tile written: a
    // picture that fails half-way leaves no tile of it, and its staging folders are gone before it is reported.
    Pulse beat(pulse);
    StagingFolders staging;
    FinishedTiles finished;
    Outcome outcome = writeAllTiles(*this, quality, tileName, beat, staging, finished);
    if (!outcome)
        outcome = finished.commit();
    finished.discard();
    staging.removeAll();
    if (outcome)
        onTileFailure(outcome->cell, outcome->failure);
}

} // namespace tessarine

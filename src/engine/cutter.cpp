#include "engine/cutter.h"

#include "engine/backgroundworker.h"
#include "engine/jpegwriter.h"
#include "engine/planestream.h"
#include "engine/rowsource.h"
#include "engine/tileencoder.h"

#include <memory>
#include <vector>

namespace tessarine {

namespace {

constexpr int kRowsAtOnce = 64;      // rows decoded in one go and handed to every tile of the band
constexpr int kMaxTilesAtOnce = 256; // tiles being encoded at the same time (open files, encoder memory)

Failure sourceFailure(const QString& path, const QString& error, bool tooBig)
{
    if (tooBig)
        return Failure(FailureNumber::OutOfMemory, QStringLiteral("Picture ") + path + QStringLiteral(" is too big."));
    return Failure(FailureNumber::InvalidCall,
                   QStringLiteral("Cannot read the picture ") + path + QStringLiteral(": ") + error);
}

using TileNameFn = std::function<QString(int cell)>;
using BeforeTileFn = std::function<void()>;
using TileFailureFn = std::function<void(int cell, const Failure& failure)>;
using FinishedTiles = std::vector<std::pair<int, std::unique_ptr<TileEncoder>>>; // cell, encoder

// The tiles of one band (or of a group of its columns) while they are written: started together, fed chunk by
// chunk by the background worker, finished together. Failures are reported on the calling thread only, while
// the worker is idle; the worker is never left using the encoders of a band that is gone.
class BandTiles {
public:
    BandTiles(BackgroundWorker& worker, int firstCell, int count, const TileFormat& format,
              const TileNameFn& tileName, const BeforeTileFn& beforeTile, const TileFailureFn& onTileFailure)
        : m_worker(worker), m_firstCell(firstCell), m_encoders(std::size_t(count)),
          m_statuses(std::size_t(count), WriteStatus::Ok), m_onTileFailure(onTileFailure)
    {
        for (int j = 0; j < count; ++j) {
            if (beforeTile)
                beforeTile();
            auto encoder = std::make_unique<TileEncoder>(tileName(firstCell + j));
            const int status = encoder->begin(format);
            if (status != WriteStatus::Ok)
                onTileFailure(firstCell + j, writeFailure(status));
            else
                m_encoders[std::size_t(j)] = std::move(encoder);
        }
    }
    ~BandTiles() { m_worker.wait(); }
    BandTiles(const BandTiles&) = delete;
    BandTiles& operator=(const BandTiles&) = delete;

    // Hands the next chunk to the worker once it is done with the previous one (whose failures are reported
    // first). On the worker, feed(j, encoder) runs for every tile j still being written and returns its status.
    template <class Feed> void post(Feed feed)
    {
        m_worker.wait();
        reportFailures();
        m_worker.post([this, feed] {
            for (std::size_t j = 0; j < m_encoders.size(); ++j)
                if (m_encoders[j])
                    m_statuses[j] = feed(j, *m_encoders[j]);
        });
    }
    // Completes every tile; the complete ones join `finished` to be renamed when the whole picture is read.
    void finish(FinishedTiles& finished)
    {
        m_worker.wait();
        reportFailures();
        for (std::size_t j = 0; j < m_encoders.size(); ++j) {
            if (!m_encoders[j])
                continue;
            const int status = m_encoders[j]->finish();
            if (status != WriteStatus::Ok)
                m_onTileFailure(m_firstCell + int(j), writeFailure(status));
            else
                finished.emplace_back(m_firstCell + int(j), std::move(m_encoders[j]));
        }
    }

private:
    // Reports the tiles whose last chunk failed and drops them.
    void reportFailures()
    {
        for (std::size_t j = 0; j < m_encoders.size(); ++j) {
            if (m_statuses[j] != WriteStatus::Ok && m_encoders[j]) {
                m_encoders[j].reset();
                m_onTileFailure(m_firstCell + int(j), writeFailure(m_statuses[j]));
            }
            m_statuses[j] = WriteStatus::Ok;
        }
    }

    BackgroundWorker& m_worker;
    int m_firstCell;
    std::vector<std::unique_ptr<TileEncoder>> m_encoders;
    std::vector<int> m_statuses; // written by the worker
    const TileFailureFn& m_onTileFailure;
};

// Renames every finished tile to its name.
void commitTiles(FinishedTiles& finished, const TileFailureFn& onTileFailure)
{
    for (auto& [cell, encoder] : finished) {
        const int status = encoder->commit();
        if (status != WriteStatus::Ok)
            onTileFailure(cell, writeFailure(status));
    }
}

// Cuts a JPEG whose cell edges fall on whole samples of every component straight from its sample planes (see
// PlaneStream). The same order, callbacks and all-or-nothing renaming as the row path of Cutter::writeTiles.
void writePlaneTiles(std::unique_ptr<PlaneStream> stream, const QString& path, int rows, int cols, int quality,
                     const TileNameFn& tileName, const BeforeTileFn& beforeTile, const TileFailureFn& onTileFailure)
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

    FinishedTiles finished;
    BackgroundWorker worker;
    for (int first = 0; first < cols; first += kMaxTilesAtOnce) {
        const int count = std::min(kMaxTilesAtOnce, cols - first);
        if (!stream) {
            QString error;
            bool tooBig = false;
            stream = std::make_unique<PlaneStream>();
            if (!stream->open(path, error, tooBig) || stream->header().width != header.width ||
                stream->header().height != header.height || !stream->fitsCells(format.width, format.height)) {
                onTileFailure(-1, sourceFailure(path, error.isEmpty() ? QStringLiteral("The picture changed.") : error,
                                                tooBig));
                return;
            }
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
            BandTiles tiles(worker, band * cols + first, count, format, tileName, beforeTile, onTileFailure);
            const int bandTop = band * format.height;
            const int bandEnd = bandTop + format.height;
            int current = 0;
            for (int top = bandTop; top < bandEnd; top += chunkRows) {
                if (!stream->decodeUpTo(std::min(top + chunkRows, bandEnd))) {
                    worker.wait();
                    const QString error = stream->error();
                    onTileFailure(-1, sourceFailure(path, error.isEmpty() ? QStringLiteral("The picture ended early.")
                                                                          : error,
                                                    false));
                    return;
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
                tiles.post([&planes, current, components](std::size_t j, TileEncoder& encoder) {
                    return encoder.writePlanes(&planes[current][j * std::size_t(components)]);
                });
                current = 1 - current;
            }
            tiles.finish(finished);
        }
        stream.reset(); // the rows below the last band are never decoded
    }
    commitTiles(finished, onTileFailure);
}

} // namespace

void Cutter::setRows(int rows)
{
    if (rows < 1)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    m_rows = rows;
}

void Cutter::setCols(int cols)
{
    if (cols < 1)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    m_cols = cols;
}

int Cutter::cellWidth() const
{
    return width() / m_cols;
}

int Cutter::cellHeight() const
{
    return height() / m_rows;
}

void Cutter::writeTiles(const std::function<QString(int cell)>& tileName, int quality,
                        const std::function<void()>& beforeTile,
                        const std::function<void(int cell, const Failure& failure)>& onTileFailure)
{
    if (quality < 0 || quality > 255) {
        onTileFailure(-1, Failure(FailureNumber::Overflow, QStringLiteral("Overflow")));
        return;
    }
    QString error;
    bool tooBig = false;
    if (kind() == Kind::Jpeg && exifOrientation() == 1) {
        auto planes = std::make_unique<PlaneStream>();
        if (!planes->open(path(), error, tooBig)) {
            onTileFailure(-1, sourceFailure(path(), error, tooBig));
            return;
        }
        const int cw = planes->header().width / m_cols;
        const int ch = planes->header().height / m_rows;
        if (cw > 0 && ch > 0 && planes->fitsCells(cw, ch)) {
            writePlaneTiles(std::move(planes), path(), m_rows, m_cols, quality, tileName, beforeTile, onTileFailure);
            return;
        }
    }
    std::unique_ptr<RowSource> source = RowSource::open(*this, error, tooBig);
    if (!source) {
        onTileFailure(-1, sourceFailure(path(), error, tooBig));
        return;
    }

    TileFormat format;
    format.width = source->width() / m_cols;
    format.height = source->height() / m_rows;
    if (format.width == 0 || format.height == 0) {
        // Cells of no pixels: one failure for the picture rather than one per (possibly millions of) tile.
        const QString text = QStringLiteral("Picture %1 (%2 x %3 pixels) is smaller than the grid of %4 x %5 cells.");
        onTileFailure(-1, Failure(FailureNumber::InvalidCall,
                                  text.arg(path(), QString::number(source->width()),
                                           QString::number(source->height()), QString::number(m_rows),
                                           QString::number(m_cols))));
        return;
    }
    format.components = source->components();
    format.colorSpace = source->colorSpace();
    for (int c = 0; c < 4; ++c) {
        format.hSampling[c] = source->hSampling(c);
        format.vSampling[c] = source->vSampling(c);
    }
    format.quality = quality;
    format.icc = source->icc();

    // Tiles are renamed to their names only when the whole picture has been read: a picture that turns out to be
    // damaged half-way leaves no tiles of it at all, and its temporary files go with the encoders.
    FinishedTiles finished;
    const std::size_t rowBytes = source->rowBytes();
    const std::size_t sliceOffset = std::size_t(format.width) * std::size_t(format.components);
    // Two chunks of rows: the background worker encodes one into the band's tiles while this thread decodes the
    // next into the other.
    std::vector<unsigned char> buffers[2];
    try {
        buffers[0].resize(rowBytes * kRowsAtOnce);
        buffers[1].resize(rowBytes * kRowsAtOnce);
    } catch (const std::bad_alloc&) {
        onTileFailure(-1, sourceFailure(path(), QString(), true));
        return;
    }
    std::vector<unsigned char*> rows[2];
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < kRowsAtOnce; ++i)
            rows[b].push_back(buffers[b].data() + std::size_t(i) * rowBytes);
    BackgroundWorker worker;

    // Tiles open at once are limited (each holds a file and an encoder): a grid with more columns than that is cut
    // in groups of columns, the picture being decoded once for each group.
    for (int first = 0; first < m_cols; first += kMaxTilesAtOnce) {
        const int count = std::min(kMaxTilesAtOnce, m_cols - first);
        if (!source) {
            source = RowSource::open(*this, error, tooBig);
            if (!source || source->width() / m_cols != format.width || source->height() / m_rows != format.height ||
                source->rowBytes() != rowBytes) {
                onTileFailure(-1, sourceFailure(path(), source ? QStringLiteral("The picture changed.") : error,
                                                tooBig));
                return;
            }
        }
        for (int band = 0; band < m_rows; ++band) {
            BandTiles tiles(worker, band * m_cols + first, count, format, tileName, beforeTile, onTileFailure);
            const std::size_t groupOffset = std::size_t(first) * sliceOffset;
            int current = 0;
            for (int done = 0; done < format.height;) {
                const int want = std::min(kRowsAtOnce, format.height - done);
                const int got = source->read(rows[current].data(), want);
                if (got != want) {
                    worker.wait();
                    onTileFailure(-1, sourceFailure(path(), got < 0 ? source->error()
                                                                    : QStringLiteral("The picture ended early."),
                                                    false));
                    return;
                }
                tiles.post([&rows, current, got, sliceOffset, groupOffset](std::size_t j, TileEncoder& encoder) {
                    unsigned char* slice[kRowsAtOnce];
                    for (int i = 0; i < got; ++i)
                        slice[i] = rows[current][std::size_t(i)] + groupOffset + j * sliceOffset;
                    return encoder.write(slice, got);
                });
                current = 1 - current;
                done += got;
            }
            tiles.finish(finished);
        }
        source.reset(); // the rows below the last band are never decoded
    }
    commitTiles(finished, onTileFailure);
}

} // namespace tessarine

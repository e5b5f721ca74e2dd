#include "engine/picture/tileverifier.h"

#include "engine/base/laneworkers.h"
#include "engine/base/pulse.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/picture/samplekernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <vector>


namespace tessarine {

namespace {

// Rows of the picture compared in one go: at most kRowsAtOnce, fewer for very wide pictures.
constexpr int kRowsAtOnce = 64;
constexpr std::size_t kPixelsAtOnce = 1 << 19;

// A tile being read: its decoder and a chunk of its rows.
struct OpenTile {
    int index = 0;
    JpegDecoder decoder;
    std::vector<unsigned char> buffer;
    std::vector<unsigned char*> rows;
};

// Groups of tile indices, each read in one pass over the picture: whole columns of tiles (tiles of one left
// edge), as many as keep about kOpenAtOnce tiles open at once.
std::vector<std::vector<int>> passesOf(const QList<TileVerifier::Tile>& tiles)
{
    std::vector<int> order(std::size_t(tiles.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(tiles[a].rect.x(), tiles[a].rect.y()) < std::pair(tiles[b].rect.x(), tiles[b].rect.y());
    });
    std::vector<std::vector<int>> passes;
    int openInPass = 0;
    for (std::size_t first = 0; first < order.size();) {
        // One column: the tiles of one left edge, sorted by their top; the most of them that overlap one row.
        std::size_t end = first;
        int most = 0;
        for (std::size_t lowest = first; end < order.size() && tiles[order[end]].rect.x() == tiles[order[first]].rect.x(); ++end) {
            while (tiles[order[lowest]].rect.bottom() < tiles[order[end]].rect.y())
                ++lowest;
            most = std::max(most, int(end - lowest) + 1);
        }
        if (passes.empty() || openInPass + most > TileVerifier::kOpenAtOnce) {
            passes.emplace_back();
            openInPass = 0;
        }
        passes.back().insert(passes.back().end(), order.begin() + std::ptrdiff_t(first), order.begin() + std::ptrdiff_t(end));
        openInPass += most;
        first = end;
    }
    for (std::vector<int>& pass : passes)
        std::sort(pass.begin(), pass.end(), [&](int a, int b) { return tiles[a].rect.y() < tiles[b].rect.y(); });
    return passes;
}

// Chunks of the picture's rows kept: the one being read and those whose tiles are still being compared.
constexpr int kChunks = 4;

// One pass: the picture's rows read on the calling thread, each chunk compared with the tiles of the pass by the
// workers, every tile a lane (its chunks in order, its decoder used by one thread at a time).
class Pass {
public:
    Pass(const TileVerifier::Source& source, const QList<TileVerifier::Tile>& tiles, const std::vector<int>& members,
         bool plain, std::vector<TileVerifier::Difference>& out)
        : m_source(source), m_tiles(tiles), m_members(members), m_plain(plain), m_out(out), m_open(members.size())
    {
    }

    void run(int rowsAtOnce, int helpers, Pulse& pulse);

private:
    // Lane `lane`'s share of the chunk of rows [top, top + count): its tile's rows there, opened at its first.
    void compareLane(std::size_t lane, const std::vector<unsigned char*>& rows, int top, int count);
    std::unique_ptr<OpenTile> open(int k) const;
    void compareTile(OpenTile& tile, const std::vector<unsigned char*>& rows, int top, int count);

    const TileVerifier::Source& m_source;
    const QList<TileVerifier::Tile>& m_tiles;
    const std::vector<int>& m_members;
    bool m_plain;
    std::vector<TileVerifier::Difference>& m_out;
    std::vector<std::unique_ptr<OpenTile>> m_open; // by lane, while its tile is being read
    int m_rowsAtOnce = 0;
};

void Pass::run(int rowsAtOnce, int helpers, Pulse& pulse)
{
    m_rowsAtOnce = rowsAtOnce;
    int bottom = 0;
    for (int k : m_members)
        bottom = std::max(bottom, std::min(m_source.height, m_tiles[k].rect.y() + m_tiles[k].rect.height()));
    const std::size_t rowBytes = std::size_t(m_source.width) * std::size_t(m_source.components);
    std::vector<unsigned char> buffers[kChunks];
    std::vector<unsigned char*> rows[kChunks];
    for (int b = 0; b < kChunks; ++b) {
        buffers[b].resize(rowBytes * std::size_t(rowsAtOnce));
        for (int i = 0; i < rowsAtOnce; ++i)
            rows[b].push_back(buffers[b].data() + std::size_t(i) * rowBytes);
    }
    m_source.open();
    LaneWorkers workers(helpers); // after the buffers: no job outlives the rows it reads
    const auto beat = [&pulse] { pulse.beat(); };
    int chunk = 0;
    for (int top = 0; top < bottom; chunk = (chunk + 1) % kChunks) {
        workers.waitUntil(kChunks - 1, beat); // the chunk to read is compared no more
        const int count = std::min(rowsAtOnce, bottom - top);
        if (m_source.read(rows[chunk].data(), count) != count)
            throw CutFailure::unreadable(QString(), QStringLiteral("The picture ended early."));
        workers.post(m_members.size(), [this, &rows, chunk, top, count](std::size_t lane) {
            compareLane(lane, rows[chunk], top, count);
        });
        pulse.beat();
        top += count;
    }
    workers.waitUntil(0, beat);
}

std::unique_ptr<OpenTile> Pass::open(int k) const
{
    const TileVerifier::Tile& tile = m_tiles[k];
    auto open = std::make_unique<OpenTile>();
    open->index = k;
    try {
        open->decoder.setPlainUpsampling(m_plain);
        open->decoder.setOwnCodeReading(true);
        open->decoder.open(tile.file);
        open->decoder.start();
    } catch (const CutFailure& failure) {
        throw TileVerifier::mismatch(k, tile.name, failure.detail());
    }
    const JpegHeader& h = open->decoder.header();
    if (h.width < tile.rect.width() || h.height < tile.rect.height() ||
        open->decoder.components() != m_source.components)
        throw TileVerifier::mismatch(k, tile.name,
                                     QStringLiteral("it is %1 x %2 pixels of %3 samples, not %4 x %5 of %6")
                                         .arg(h.width)
                                         .arg(h.height)
                                         .arg(open->decoder.components())
                                         .arg(tile.rect.width())
                                         .arg(tile.rect.height())
                                         .arg(m_source.components));
    const std::size_t rowBytes = std::size_t(h.width) * std::size_t(m_source.components);
    open->buffer.resize(rowBytes * std::size_t(m_rowsAtOnce));
    for (int i = 0; i < m_rowsAtOnce; ++i)
        open->rows.push_back(open->buffer.data() + std::size_t(i) * rowBytes);
    return open;
}

void Pass::compareLane(std::size_t lane, const std::vector<unsigned char*>& rows, int top, int count)
{
    const int k = m_members[lane];
    const QRect& rect = m_tiles[k].rect;
    if (rect.y() >= top + count || rect.y() + rect.height() <= top)
        return;
    if (!m_open[lane])
        m_open[lane] = open(k);
    compareTile(*m_open[lane], rows, top, count);
    if (rect.y() + rect.height() <= top + count)
        m_open[lane].reset(); // closes its file
}

void Pass::compareTile(OpenTile& tile, const std::vector<unsigned char*>& rows, int top, int count)
{
    const QRect& rect = m_tiles[tile.index].rect;
    const int from = std::max(top, rect.y());
    const int to = std::min(top + count, rect.y() + rect.height());
    if (tile.decoder.readRows(tile.rows.data(), to - from) != to - from)
        throw TileVerifier::mismatch(tile.index, m_tiles[tile.index].name, QStringLiteral("it ends early"));
    const std::size_t samples = std::size_t(rect.width()) * std::size_t(m_source.components);
    const std::size_t offset = std::size_t(rect.x()) * std::size_t(m_source.components);
    quint64 squared = 0;
    for (int y = from; y < to; ++y)
        squared += kernels::SquaredDifference(rows[std::size_t(y - top)] + offset, tile.rows[std::size_t(y - from)], samples);
    TileVerifier::Difference& out = m_out[std::size_t(tile.index)];
    out.squared += squared;
    out.samples += quint64(samples) * quint64(to - from);
}

} // namespace

double TileVerifier::Difference::psnrDb() const
{
    if (squared == 0 || samples == 0)
        return std::numeric_limits<double>::infinity();
    const double mean = double(squared) / double(samples);
    return 10.0 * std::log10(255.0 * 255.0 / mean);
}

CutFailure TileVerifier::mismatch(int cell, const QString& name, const QString& why)
{
    const QString text = QStringLiteral("Tile ") + name + QStringLiteral(" does not match the picture (--verify): ") + why;
    return CutFailure(FailureNumber::InvalidCall, text, CutFailure::Cause::Request, text, cell);
}

QList<TileVerifier::Difference> TileVerifier::compare(const Source& source, const QList<Tile>& tiles,
                                                      bool plainUpsampling, int helpers, Pulse& pulse)
{
    std::vector<Difference> differences(std::size_t(tiles.size()));
    const int rowsAtOnce =
        int(std::clamp<std::size_t>(kPixelsAtOnce / std::size_t(std::max(1, source.width)), 8, kRowsAtOnce));
    for (const std::vector<int>& members : passesOf(tiles))
        Pass(source, tiles, members, plainUpsampling, differences).run(rowsAtOnce, helpers, pulse);
    return QList<Difference>(differences.begin(), differences.end());
}

} // namespace tessarine

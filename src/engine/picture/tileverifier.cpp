#include "engine/picture/tileverifier.h"

#include "engine/base/laneworkers.h"
#include "engine/base/pulse.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/picture/samplekernels.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tessarine {

namespace {

// Rows of the picture compared in one go: at most kRowsAtOnce, fewer for very wide pictures (but at least one row
// of MCUs when the planes are compared).
constexpr int kRowsAtOnce = 64;
constexpr std::size_t kPixelsAtOnce = 1 << 19;

// Where the samples of one plane lie: image column x at sample (x * h / hMax) x perPixel, image row y at row
// y * v / vMax (rounded up: a plane's last sample covers the image's edge). Rows have one plane of all channels.
struct PlaneShape {
    int h = 1;
    int hMax = 1;
    int v = 1;
    int vMax = 1;
    int perPixel = 1;
    int columnOf(int x) const { return int((std::int64_t(x) * h + hMax - 1) / hMax); }
    int rowOf(int y) const { return int((std::int64_t(y) * v + vMax - 1) / vMax); }
};

std::vector<PlaneShape> shapesOf(const TileVerifier::Source& source)
{
    if (!source.planes)
        return {PlaneShape{1, 1, 1, 1, source.components}};
    const int hMax = *std::max_element(source.hSampling, source.hSampling + source.components);
    const int vMax = *std::max_element(source.vSampling, source.vSampling + source.components);
    std::vector<PlaneShape> shapes;
    for (int c = 0; c < source.components; ++c)
        shapes.push_back({source.hSampling[c], hMax, source.vSampling[c], vMax, 1});
    return shapes;
}

// The sampling of a JPEG's components, as in "2x2,1x1,1x1".
QString samplingText(const int h[4], const int v[4], int components)
{
    QStringList factors;
    for (int c = 0; c < components; ++c)
        factors << QStringLiteral("%1x%2").arg(h[c]).arg(v[c]);
    return factors.join(QLatin1Char(','));
}

// Whether two samplings put the components at the same fractions of the image's size.
bool sameShapes(const int h[4], const int v[4], const int h2[4], const int v2[4], int components)
{
    const int hMax = *std::max_element(h, h + components), vMax = *std::max_element(v, v + components);
    const int hMax2 = *std::max_element(h2, h2 + components), vMax2 = *std::max_element(v2, v2 + components);
    for (int c = 0; c < components; ++c)
        if (h[c] * hMax2 != h2[c] * hMax || v[c] * vMax2 != v2[c] * vMax)
            return false;
    return true;
}

// A tile being read: its decoder and, for every plane, the rows decoded and not compared yet.
struct OpenTile {
    int index = 0;
    JpegDecoder decoder;
    bool planes = false;
    int planeCount = 1;
    int stepRows[4] = {}; // rows of each plane that one readPlanes() gives
    std::size_t stride[4] = {};
    std::vector<unsigned char> bytes[4];
    std::vector<unsigned char*> rows[4];
    int held[4] = {};

    // Decodes until every plane p holds need[p] rows; false when the tile ends first.
    bool fill(const int need[4]);
    // Drops the first need[p] rows of every plane (compared).
    void consume(const int need[4]);
};

bool OpenTile::fill(const int need[4])
{
    const auto lacking = [&] {
        for (int p = 0; p < planeCount; ++p)
            if (held[p] < need[p])
                return true;
        return false;
    };
    while (lacking()) {
        if (planes) {
            unsigned char** at[4] = {};
            for (int p = 0; p < planeCount; ++p) {
                if (held[p] + stepRows[p] > int(rows[p].size()))
                    return false;
                at[p] = rows[p].data() + held[p];
            }
            if (decoder.readPlanes(at) <= 0)
                return false;
            for (int p = 0; p < planeCount; ++p)
                held[p] += stepRows[p];
        } else {
            const int n = decoder.readRows(rows[0].data() + held[0], need[0] - held[0]);
            if (n <= 0)
                return false;
            held[0] += n;
        }
    }
    return true;
}

void OpenTile::consume(const int need[4])
{
    for (int p = 0; p < planeCount; ++p) {
        const int left = held[p] - need[p];
        if (left > 0)
            std::memmove(bytes[p].data(), bytes[p].data() + std::size_t(need[p]) * stride[p],
                         std::size_t(left) * stride[p]);
        held[p] = left;
    }
}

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

// A chunk of the picture's rows: every plane's rows of it.
struct Chunk {
    std::vector<unsigned char> bytes[4];
    std::vector<unsigned char*> rows[4];
    unsigned char** planes[4] = {};
};

// One pass: the picture's rows read on the calling thread, each chunk compared with the tiles of the pass by the
// workers, every tile a lane (its chunks in order, its decoder used by one thread at a time).
class Pass {
public:
    Pass(const TileVerifier::Source& source, const std::vector<PlaneShape>& shapes, int rowsAtOnce,
         const QList<TileVerifier::Tile>& tiles, const std::vector<int>& members,
         std::vector<TileVerifier::Difference>& out)
        : m_source(source), m_shapes(shapes), m_rowsAtOnce(rowsAtOnce), m_tiles(tiles), m_members(members),
          m_out(out), m_open(members.size())
    {
    }

    void run(int helpers, Pulse& pulse);

private:
    // Lane `lane`'s share of the chunk of rows [top, top + count): its tile's rows there, opened at its first.
    void compareLane(std::size_t lane, const Chunk& chunk, int top, int count);
    std::unique_ptr<OpenTile> open(int k) const;
    void compareTile(OpenTile& tile, const Chunk& chunk, int top, int count);
    // The most rows of plane p that one chunk holds.
    int chunkRows(std::size_t p) const { return m_shapes[p].rowOf(m_rowsAtOnce); }

    const TileVerifier::Source& m_source;
    const std::vector<PlaneShape>& m_shapes;
    const int m_rowsAtOnce;
    const QList<TileVerifier::Tile>& m_tiles;
    const std::vector<int>& m_members;
    std::vector<TileVerifier::Difference>& m_out;
    std::vector<std::unique_ptr<OpenTile>> m_open; // by lane, while its tile is being read
};

void Pass::run(int helpers, Pulse& pulse)
{
    int bottom = 0;
    for (int k : m_members)
        bottom = std::max(bottom, std::min(m_source.height, m_tiles[k].rect.y() + m_tiles[k].rect.height()));
    Chunk chunks[kChunks];
    for (Chunk& chunk : chunks) {
        for (std::size_t p = 0; p < m_shapes.size(); ++p) {
            const std::size_t stride = m_source.planes ? std::size_t(m_source.planeWidth[p])
                                                       : std::size_t(m_source.width) * std::size_t(m_source.components);
            chunk.bytes[p].resize(stride * std::size_t(chunkRows(p)));
            for (int i = 0; i < chunkRows(p); ++i)
                chunk.rows[p].push_back(chunk.bytes[p].data() + std::size_t(i) * stride);
            chunk.planes[p] = chunk.rows[p].data();
        }
    }
    m_source.open();
    LaneWorkers workers(helpers); // after the chunks: no job outlives the rows it reads
    const auto beat = [&pulse] { pulse.beat(); };
    int next = 0;
    for (int top = 0; top < bottom; next = (next + 1) % kChunks) {
        workers.waitUntil(kChunks - 1, beat); // the chunk to read is compared no more
        const int count = std::min(m_rowsAtOnce, bottom - top);
        Chunk& chunk = chunks[next];
        if (m_source.read(chunk.planes, count) < count)
            throw CutFailure::unreadable(QString(), QStringLiteral("The picture ended early."));
        workers.post(m_members.size(), [this, &chunk, top, count](std::size_t lane) {
            compareLane(lane, chunk, top, count);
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
    open->planes = m_source.planes;
    open->planeCount = int(m_shapes.size());
    try {
        open->decoder.setPlainUpsampling(m_source.planes); // no block smoothing (the tiles are baseline anyway)
        open->decoder.open(tile.file);
        if (m_source.planes)
            open->decoder.startPlanes();
        else
            open->decoder.start();
    } catch (const CutFailure& failure) {
        throw TileVerifier::mismatch(k, tile.name, failure.detail());
    }
    const JpegHeader& h = open->decoder.header();
    const int components = m_source.planes ? h.components : open->decoder.components();
    if (h.width < tile.rect.width() || h.height < tile.rect.height() || components != m_source.components)
        throw TileVerifier::mismatch(k, tile.name,
                                     QStringLiteral("it is %1 x %2 pixels of %3 samples, not %4 x %5 of %6")
                                         .arg(h.width)
                                         .arg(h.height)
                                         .arg(components)
                                         .arg(tile.rect.width())
                                         .arg(tile.rect.height())
                                         .arg(m_source.components));
    if (m_source.planes &&
        !sameShapes(h.hSampling, h.vSampling, m_source.hSampling, m_source.vSampling, components))
        throw TileVerifier::mismatch(k, tile.name,
                                     QStringLiteral("its components are sampled %1, not as the picture's %2")
                                         .arg(samplingText(h.hSampling, h.vSampling, components))
                                         .arg(samplingText(m_source.hSampling, m_source.vSampling, components)));
    for (int p = 0; p < open->planeCount; ++p) {
        int capacity = chunkRows(std::size_t(p));
        if (m_source.planes) {
            open->stride[p] = std::size_t(open->decoder.planeWidth(p));
            open->stepRows[p] = h.vSampling[p] * 8;
            // A row of MCUs may bring more than the chunk takes; the rows of every plane come in step (a tile's
            // rectangle starts on whole samples), twice the step keeps it safe even if they did not.
            capacity += 2 * open->stepRows[p];
        } else {
            open->stride[p] = std::size_t(h.width) * std::size_t(components);
        }
        open->bytes[p].resize(open->stride[p] * std::size_t(capacity));
        for (int i = 0; i < capacity; ++i)
            open->rows[p].push_back(open->bytes[p].data() + std::size_t(i) * open->stride[p]);
    }
    return open;
}

void Pass::compareLane(std::size_t lane, const Chunk& chunk, int top, int count)
{
    const int k = m_members[lane];
    const QRect& rect = m_tiles[k].rect;
    if (rect.y() >= top + count || rect.y() + rect.height() <= top)
        return;
    if (!m_open[lane])
        m_open[lane] = open(k);
    compareTile(*m_open[lane], chunk, top, count);
    if (rect.y() + rect.height() <= top + count)
        m_open[lane].reset(); // closes its file
}

void Pass::compareTile(OpenTile& tile, const Chunk& chunk, int top, int count)
{
    const QRect& rect = m_tiles[tile.index].rect;
    const int from = std::max(top, rect.y());
    const int to = std::min(top + count, rect.y() + rect.height());
    int need[4] = {};
    for (std::size_t p = 0; p < m_shapes.size(); ++p)
        need[p] = m_shapes[p].rowOf(to) - m_shapes[p].rowOf(from);
    bool filled = false;
    try {
        filled = tile.fill(need);
    } catch (const CutFailure& failure) {
        throw TileVerifier::mismatch(tile.index, m_tiles[tile.index].name, failure.detail());
    }
    if (!filled)
        throw TileVerifier::mismatch(tile.index, m_tiles[tile.index].name, QStringLiteral("it ends early"));
    quint64 squared = 0;
    quint64 samples = 0;
    for (std::size_t p = 0; p < m_shapes.size(); ++p) {
        const PlaneShape& shape = m_shapes[p];
        const std::size_t offset = std::size_t(shape.columnOf(rect.x())) * std::size_t(shape.perPixel);
        const std::size_t width =
            std::size_t(shape.columnOf(rect.x() + rect.width()) - shape.columnOf(rect.x())) * std::size_t(shape.perPixel);
        const int first = shape.rowOf(from) - shape.rowOf(top);
        for (int i = 0; i < need[p]; ++i)
            squared += kernels::SquaredDifference(chunk.planes[p][first + i] + offset, tile.rows[p][std::size_t(i)], width);
        samples += quint64(width) * quint64(need[p]);
    }
    tile.consume(need);
    TileVerifier::Difference& out = m_out[std::size_t(tile.index)];
    out.squared += squared;
    out.samples += samples;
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

TileVerifier::Source TileVerifier::planesOf(const QString& path, bool smoothing)
{
    auto decoder = std::make_shared<JpegDecoder>();
    const auto start = [decoder, path, smoothing] {
        decoder->setPlainUpsampling(!smoothing);
        decoder->open(path);
        decoder->startPlanes();
    };
    start();
    const JpegHeader& h = decoder->header();
    Source source;
    source.width = h.width;
    source.height = h.height;
    source.components = h.components;
    source.planes = true;
    for (int c = 0; c < h.components && c < 4; ++c) {
        source.hSampling[c] = h.hSampling[c];
        source.vSampling[c] = h.vSampling[c];
        source.planeWidth[c] = decoder->planeWidth(c);
    }
    auto fresh = std::make_shared<bool>(true); // the first pass reads the decoder started here
    source.open = [start, fresh] {
        if (!std::exchange(*fresh, false))
            start();
    };
    const int components = std::min(h.components, 4);
    int vMax = 1;
    for (int c = 0; c < components; ++c)
        vMax = std::max(vMax, h.vSampling[c]);
    int step[4] = {};
    for (int c = 0; c < components; ++c)
        step[c] = h.vSampling[c] * 8;
    source.read = [decoder, components, vMax, step](unsigned char*** planes, int count) {
        int done = 0;
        for (int mcuRow = 0; done < count; ++mcuRow) {
            unsigned char** at[4] = {};
            for (int c = 0; c < components; ++c)
                at[c] = planes[c] + std::size_t(mcuRow) * std::size_t(step[c]);
            const int n = decoder->readPlanes(at);
            if (n <= 0)
                break;
            done += std::min(n, vMax * 8);
        }
        return std::min(done, count);
    };
    return source;
}

QList<TileVerifier::Difference> TileVerifier::compare(const Source& source, const QList<Tile>& tiles, int helpers,
                                                      Pulse& pulse)
{
    std::vector<Difference> differences(std::size_t(tiles.size()));
    const std::vector<PlaneShape> shapes = shapesOf(source);
    int rowsAtOnce =
        int(std::clamp<std::size_t>(kPixelsAtOnce / std::size_t(std::max(1, source.width)), 8, kRowsAtOnce));
    if (source.planes) {
        const int mcuRows = shapes.front().vMax * 8; // the source gives whole rows of MCUs
        rowsAtOnce = std::max(mcuRows, rowsAtOnce / mcuRows * mcuRows);
    }
    for (const std::vector<int>& members : passesOf(tiles))
        Pass(source, shapes, rowsAtOnce, tiles, members, differences).run(helpers, pulse);
    return QList<Difference>(differences.begin(), differences.end());
}

} // namespace tessarine

#include "engine/reencode/rowfeed.h"

#include "engine/base/cutfailure.h"
#include "engine/base/picturelimits.h"
#include "engine/picture/rowsource.h"
#include "engine/reencode/reencodecutter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <jpeglib.h>

namespace tessarine {

namespace {

// Rows decoded in one go and handed to every tile of the band: at most kRowsAtOnce, and fewer for very wide
// pictures, so that a chunk takes a few hundredths of a second at most and the pulse keeps its pace, and the
// kChunks chunks together hold at most 2^21 pixels (unless the picture is wider than 2^16).
constexpr int kRowsAtOnce = 64;
constexpr std::size_t kPixelsAtOnce = (std::size_t(2) << 20) / TileFeed::kChunks;

// One black pixel in rows of this colour space: YCbCr and YCCK have their chroma in the middle.
std::vector<unsigned char> blackPixel(int colorSpace, int components)
{
    std::vector<unsigned char> pixel(std::size_t(components), 0);
    if ((colorSpace == JCS_YCbCr || colorSpace == JCS_YCCK) && components >= 3)
        pixel[1] = pixel[2] = 128;
    return pixel;
}

// The rows the most a band shares with the next one.
int largestBandOverlap(const TileGrid& grid)
{
    int most = 0;
    for (int b = 0; b + 1 < grid.rows(); ++b)
        most = std::max(most, grid.bands()[b].start + grid.bands()[b].length - grid.bands()[b + 1].start);
    return most;
}

} // namespace

RowFeed::RowFeed(const PictureHolder& holder, const GridShape& shape, int quality, Pulse& pulse)
    : m_holder(holder), m_pulse(pulse), m_shape(shape), m_source(RowSource::open(holder, &pulse))
{
    const QSize size(m_source->width(), m_source->height());
    m_grid = TileGrid::of(shape, size);
    // Cells of no pixels: one failure for the picture rather than one per (possibly millions of) tile.
    if (m_grid.isEmpty())
        throw ReencodeCutter::gridFailure(holder.path(), size, shape);
    m_format.width = m_grid.cell(0).width();
    m_format.height = m_grid.cell(0).height();
    m_format.components = m_source->components();
    m_format.colorSpace = m_source->colorSpace();
    for (int c = 0; c < 4; ++c) {
        m_format.hSampling[c] = m_source->hSampling(c);
        m_format.vSampling[c] = m_source->vSampling(c);
    }
    m_format.quality = quality;
    m_format.icc = m_source->icc();

    const std::size_t pixel = std::size_t(m_format.components);
    m_rowBytes = m_source->rowBytes();
    m_bufferBytes = m_rowBytes;
    if (m_grid.padded())
        m_bufferBytes = std::size_t(m_grid.columns().last().start + m_grid.tileSize(0).width()) * pixel;
    m_rowsAtOnce = int(std::clamp<std::size_t>(kPixelsAtOnce / std::size_t(size.width()), 8, kRowsAtOnce));
    m_ringRows = largestBandOverlap(m_grid);
    if (double(m_ringRows) * double(m_rowBytes) > double(kMaxPictureBytes))
        throw CutFailure::tooBig(holder.path());
    try {
        const std::vector<unsigned char> black = blackPixel(m_format.colorSpace, m_format.components);
        m_black.resize(m_bufferBytes);
        for (std::size_t at = 0; at < m_bufferBytes; at += pixel)
            std::copy(black.begin(), black.end(), m_black.begin() + std::ptrdiff_t(at));
        for (int b = 0; b < kChunks; ++b) {
            m_buffers[b].resize(m_bufferBytes * std::size_t(m_rowsAtOnce));
            for (int i = 0; i < m_rowsAtOnce; ++i) {
                m_rowPointers[b].push_back(m_buffers[b].data() + std::size_t(i) * m_bufferBytes);
                std::memcpy(m_rowPointers[b].back(), m_black.data(), m_bufferBytes);
            }
        }
        m_ring.resize(std::size_t(m_ringRows) * m_rowBytes);
    } catch (const std::bad_alloc&) {
        throw CutFailure::tooBig(holder.path());
    }
}

RowFeed::~RowFeed() = default;

void RowFeed::startGroup(int first, int /*count*/)
{
    m_first = first;
    if (m_source)
        return;
    m_source = RowSource::open(m_holder, &m_pulse);
    m_nextRow = 0;
    const TileGrid again = TileGrid::of(m_shape, QSize(m_source->width(), m_source->height()));
    if (again.cell(0) != m_grid.cell(0) || again.count() != m_grid.count() || m_source->rowBytes() != m_rowBytes)
        throw CutFailure::unreadable(m_holder.path(), QStringLiteral("The picture changed."));
}

int RowFeed::nextBandStart(const Span& band) const
{
    const QList<Span>& bands = m_grid.bands();
    const auto next = std::upper_bound(bands.begin(), bands.end(), band.start,
                                       [](int start, const Span& s) { return start < s.start; });
    return next == bands.end() ? m_source->height() : next->start;
}

void RowFeed::readNew(int chunk, int at, int top, int count, int nextBandStart)
{
    // Rows above the band that no band holds are read and passed over.
    while (m_nextRow < top) {
        const int skip = std::min(m_rowsAtOnce - at, top - m_nextRow);
        if (m_source->read(m_rowPointers[chunk].data() + at, skip) != skip)
            throw CutFailure::unreadable(m_holder.path(), QStringLiteral("The picture ended early."));
        m_nextRow += skip;
    }
    if (m_source->read(m_rowPointers[chunk].data() + at, count) != count)
        throw CutFailure::unreadable(m_holder.path(), QStringLiteral("The picture ended early."));
    for (int i = 0; i < count; ++i) {
        const int y = m_nextRow + i;
        if (m_ringRows > 0 && y >= nextBandStart)
            std::memcpy(&m_ring[std::size_t(y % m_ringRows) * m_rowBytes], m_rowPointers[chunk][std::size_t(at + i)],
                        m_rowBytes);
    }
    m_nextRow += count;
}

int RowFeed::fill(int chunk, const Span& band, int done)
{
    const int height = m_grid.padded() ? m_grid.tileSize(0).height() : band.length;
    const int want = std::min(m_rowsAtOnce, height - done);
    const int inside = std::clamp(band.length - done, 0, want);
    const int top = band.start + done;
    int i = 0;
    // Rows the band shares with the one before come from the ring; the rest from the source.
    for (; i < inside && top + i < m_nextRow && m_ringRows > 0; ++i)
        std::memcpy(m_rowPointers[chunk][std::size_t(i)], &m_ring[std::size_t((top + i) % m_ringRows) * m_rowBytes],
                    m_rowBytes);
    if (i < inside)
        readNew(chunk, i, top + i, inside - i, nextBandStart(band));
    for (i = inside; i < want; ++i)
        std::memcpy(m_rowPointers[chunk][std::size_t(i)], m_black.data(), m_bufferBytes);
    m_rowsIn[chunk] = want;
    return want;
}

int RowFeed::slice(int chunk, std::size_t j, unsigned char** rows) const
{
    // Tile j's slice of every row: its column's pixels.
    const std::size_t offset = std::size_t(m_grid.columns()[m_first + int(j)].start) * std::size_t(m_format.components);
    for (int i = 0; i < m_rowsIn[chunk]; ++i)
        rows[i] = m_rowPointers[chunk][std::size_t(i)] + offset;
    return m_rowsIn[chunk];
}

void RowFeed::feed(int chunk, std::size_t j, TileEncoder& encoder)
{
    unsigned char* rows[kRowsAtOnce];
    encoder.write(rows, slice(chunk, j, rows));
}

void RowFeed::endGroup()
{
    m_source.reset();
}

} // namespace tessarine

#include "engine/reencode/rowfeed.h"

#include "engine/base/cutfailure.h"
#include "engine/picture/rowsource.h"
#include "engine/reencode/reencodecutter.h"

#include <algorithm>
#include <new>

namespace tessarine {

namespace {

// Rows decoded in one go and handed to every tile of the band: at most kRowsAtOnce, and fewer for very wide
// pictures, so that a chunk takes a few hundredths of a second at most and the pulse keeps its pace, and the
// kChunks chunks together hold at most 2^21 pixels (unless the picture is wider than 2^16).
constexpr int kRowsAtOnce = 64;
constexpr std::size_t kPixelsAtOnce = (std::size_t(2) << 20) / TileFeed::kChunks;

} // namespace

RowFeed::RowFeed(const PictureHolder& holder, int rows, int cols, int quality, Pulse& pulse)
    : m_holder(holder), m_pulse(pulse), m_source(RowSource::open(holder, &pulse))
{
    const QSize size(m_source->width(), m_source->height());
    m_grid = TileGrid::equalCells(size, rows, cols);
    // Cells of no pixels: one failure for the picture rather than one per (possibly millions of) tile.
    if (m_grid.isEmpty())
        throw ReencodeCutter::smallerThanGrid(holder.path(), size, rows, cols);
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

    m_rowBytes = m_source->rowBytes();
    m_rowsAtOnce = int(std::clamp<std::size_t>(kPixelsAtOnce / std::size_t(size.width()), 8, kRowsAtOnce));
    try {
        for (int b = 0; b < kChunks; ++b) {
            m_buffers[b].resize(m_rowBytes * std::size_t(m_rowsAtOnce));
            for (int i = 0; i < m_rowsAtOnce; ++i)
                m_rowPointers[b].push_back(m_buffers[b].data() + std::size_t(i) * m_rowBytes);
        }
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
    const TileGrid again = TileGrid::equalCells(QSize(m_source->width(), m_source->height()), m_grid.rows(),
                                                m_grid.cols());
    if (again.cell(0) != m_grid.cell(0) || m_source->rowBytes() != m_rowBytes)
        throw CutFailure::unreadable(m_holder.path(), QStringLiteral("The picture changed."));
}

int RowFeed::fill(int chunk, const Span& band, int done)
{
    const int want = std::min(m_rowsAtOnce, band.length - done);
    if (m_source->read(m_rowPointers[chunk].data(), want) != want)
        throw CutFailure::unreadable(m_holder.path(), QStringLiteral("The picture ended early."));
    m_rowsIn[chunk] = want;
    return want;
}

void RowFeed::feed(int chunk, std::size_t j, TileEncoder& encoder)
{
    // Tile j's slice of every row: its column's pixels.
    const std::size_t offset = std::size_t(m_grid.columns()[m_first + int(j)].start) * std::size_t(m_format.components);
    unsigned char* slice[kRowsAtOnce];
    for (int i = 0; i < m_rowsIn[chunk]; ++i)
        slice[i] = m_rowPointers[chunk][std::size_t(i)] + offset;
    encoder.write(slice, m_rowsIn[chunk]);
}

void RowFeed::endGroup()
{
    m_source.reset();
}

} // namespace tessarine

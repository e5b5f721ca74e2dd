#include "engine/reencode/planefeed.h"

#include "engine/base/cutfailure.h"
#include "engine/picture/planestream.h"

#include <algorithm>

namespace tessarine {

// A chunk's rows lie in at most two rows of MCUs (a band may start inside one), and the stream must not overwrite
// the rows of the chunks still being encoded while it decodes the next.
static_assert(PlaneStream::kMcuRowsKept >= TileFeed::kChunks + 2);

PlaneFeed::PlaneFeed(std::unique_ptr<PlaneStream> stream, const QString& path, const TileGrid& grid, int quality,
                     Pulse& pulse)
    : m_stream(std::move(stream)), m_path(path), m_pulse(pulse)
{
    const JpegHeader& header = m_stream->header();
    m_grid = grid;
    m_width = header.width;
    m_height = header.height;
    m_hMax = m_stream->hMax();
    m_vMax = m_stream->vMax();
    m_format.width = grid.cell(0).width();
    m_format.height = grid.cell(0).height();
    m_format.components = header.components;
    m_format.colorSpace = header.colorSpace;
    for (int c = 0; c < 4; ++c) {
        m_format.hSampling[c] = header.hSampling[c];
        m_format.vSampling[c] = header.vSampling[c];
    }
    m_format.quality = quality;
    m_format.icc = header.icc;
    m_format.planes = true;
}

PlaneFeed::~PlaneFeed() = default;

void PlaneFeed::startGroup(int first, int count)
{
    m_first = first;
    m_count = count;
    if (!m_stream) {
        m_stream = std::make_unique<PlaneStream>();
        m_stream->open(m_path, &m_pulse);
        if (m_stream->header().width != m_width || m_stream->header().height != m_height ||
            !m_stream->fitsCells(m_format.width, m_format.height))
            throw CutFailure::unreadable(m_path, QStringLiteral("The picture changed."));
    }
    // Every group starts a stream of its own (endGroup ends it): its rows are transformed by the tiles' threads.
    m_stream->deferTransforms();
    std::size_t perTile = 0;
    for (int c = 0; c < m_format.components; ++c)
        perTile += std::size_t(m_format.vSampling[c]) * 8;
    for (int b = 0; b < kChunks; ++b) {
        m_pointers[b].resize(perTile * std::size_t(count));
        m_planes[b].resize(std::size_t(m_format.components) * std::size_t(count));
    }
}

int PlaneFeed::fill(int chunk, const Span& band, int done)
{
    const int chunkRows = m_vMax * 8; // image rows in one row of MCUs
    const int top = band.start + done;
    const int bandEnd = band.start + band.length;
    m_stream->decodeUpTo(std::min(top + chunkRows, bandEnd));
    m_stream->takeWork(m_work[chunk]);
    // Component rows of this chunk; rows below the band repeat the band's last row.
    std::size_t at = 0;
    for (int j = 0; j < m_count; ++j) {
        for (int c = 0; c < m_format.components; ++c) {
            const int vs = m_format.vSampling[c];
            const int x0 = m_grid.columns()[m_first + j].start * m_format.hSampling[c] / m_hMax;
            const int firstRow = top * vs / m_vMax;
            const int lastRow = bandEnd * vs / m_vMax - 1;
            m_planes[chunk][std::size_t(j) * std::size_t(m_format.components) + std::size_t(c)] =
                &m_pointers[chunk][at];
            for (int i = 0; i < vs * 8; ++i)
                m_pointers[chunk][at++] = m_stream->row(c, std::min(firstRow + i, lastRow)) + x0;
        }
    }
    return std::min(chunkRows, band.length - done);
}

void PlaneFeed::feed(int chunk, std::size_t j, TileEncoder& encoder)
{
    m_work[chunk].complete(); // the chunks before it are: a tile's chunks are fed in order
    encoder.writePlanes(&m_planes[chunk][j * std::size_t(m_format.components)]);
}

void PlaneFeed::endGroup()
{
    m_stream.reset();
}

} // namespace tessarine

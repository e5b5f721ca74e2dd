/*
 * Holds one band's TileEncoders and drives them through LaneWorkers. start creates and begins
 * every encoder in cell order, post queues one chunk for all of them, makeRoom waits until few
 * enough chunks are left, and finish waits for the rest and hands each file to the batch.
 */
#include "engine/reencode/bandtiles.h"

#include "engine/base/laneworkers.h"
#include "engine/base/pulse.h"

namespace tessarine {

BandTiles::BandTiles(LaneWorkers& workers, int firstCell, int count)
    : m_workers(workers), m_firstCell(firstCell), m_encoders(std::size_t(count))
{
}

BandTiles::~BandTiles()
{
    // This runs before the encoders are destroyed, so no queued chunk reaches a freed encoder.
    m_workers.abandon();
}

void BandTiles::start(const std::function<TileFormat(int cell)>& formatOf,
                      const std::function<QString(int cell)>& tileName, Pulse& pulse, StagingFolders& staging)
{
    for (std::size_t j = 0; j < m_encoders.size(); ++j) {
        pulse.now();
        const int cell = m_firstCell + int(j);
        auto encoder = std::make_unique<TileEncoder>(tileName(cell), cell, staging);
        encoder->begin(formatOf(cell));
        m_encoders[j] = std::move(encoder);
    }
}

void BandTiles::makeRoom(std::size_t pending, Pulse& pulse)
{
    m_workers.waitUntil(pending, [&pulse] { pulse.beat(); });
}

void BandTiles::post(std::function<void(std::size_t j, TileEncoder& encoder)> feed)
{
    m_workers.post(m_encoders.size(),
                   [this, feed = std::move(feed)](std::size_t j) { feed(j, *m_encoders[j]); });
}

void BandTiles::finish(Pulse& pulse, TileBatch& finished)
{
    // Every chunk must be encoded before an encoder is finished.
    makeRoom(0, pulse);
    for (const std::unique_ptr<TileEncoder>& encoder : m_encoders) {
        encoder->finish();
        encoder->handTo(finished);
    }
}

} // namespace tessarine

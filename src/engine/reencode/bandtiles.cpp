#include "engine/reencode/bandtiles.h"

#include "engine/base/backgroundworker.h"
#include "engine/base/pulse.h"

namespace tessarine {

BandTiles::BandTiles(BackgroundWorker& worker, int firstCell, int count)
    : m_worker(worker), m_firstCell(firstCell), m_encoders(std::size_t(count))
{
}

BandTiles::~BandTiles()
{
    m_worker.wait();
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

void BandTiles::post(std::function<void(std::size_t j, TileEncoder& encoder)> feed)
{
    waitForWorker();
    m_worker.post([this, feed = std::move(feed)] {
        try {
            for (std::size_t j = 0; j < m_encoders.size(); ++j)
                feed(j, *m_encoders[j]);
        } catch (...) {
            m_failure = std::current_exception(); // the picture has failed: its other tiles are of no use
        }
    });
}

void BandTiles::finish(TileBatch& finished)
{
    waitForWorker();
    for (const std::unique_ptr<TileEncoder>& encoder : m_encoders) {
        encoder->finish();
        encoder->handTo(finished);
    }
}

void BandTiles::waitForWorker()
{
    m_worker.wait();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

} // namespace tessarine

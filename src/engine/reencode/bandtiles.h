#pragma once
// The tiles of one band (or of a group of its columns) while they are written: started together, fed chunk by
// chunk by the background worker, finished together. The first tile that fails ends the band (and the picture):
// its CutFailure is thrown on the calling thread, and the worker is never left using the encoders of a band that
// is gone.

#include "engine/reencode/tileencoder.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tessarine {

class BackgroundWorker;
class Pulse;
class StagingFolders;
class TileBatch;

class BandTiles {
public:
    // The tiles of cells firstCell .. firstCell + count - 1.
    BandTiles(BackgroundWorker& worker, int firstCell, int count);
    ~BandTiles(); // waits for the worker
    BandTiles(const BandTiles&) = delete;
    BandTiles& operator=(const BandTiles&) = delete;

    // Starts every tile in its format, the pulse running just before each (and tileName asked then).
    void start(const std::function<TileFormat(int cell)>& formatOf, const std::function<QString(int cell)>& tileName,
               Pulse& pulse, StagingFolders& staging);
    // Hands the next chunk to the worker once it is done with the previous one: on the worker, feed(j, encoder)
    // runs for every tile j, stopping at the first that fails. Throws the failure of the previous chunk, if any.
    void post(std::function<void(std::size_t j, TileEncoder& encoder)> feed);
    // Completes every tile; they join `finished`.
    void finish(TileBatch& finished);

private:
    // Waits for the worker; throws the failure of its last chunk, if any.
    void waitForWorker();

    BackgroundWorker& m_worker;
    int m_firstCell;
    std::vector<std::unique_ptr<TileEncoder>> m_encoders;
    std::exception_ptr m_failure; // set by the worker
};

} // namespace tessarine

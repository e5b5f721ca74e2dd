#pragma once
// The tiles of one band (or of a group of its columns) while they are written: started together, fed chunk by
// chunk by the picture's LaneWorkers (each tile a lane: its chunks in order, different tiles at once), finished
// together. A tile's bytes do not depend on the thread that encodes it. The first tile that fails ends the band
// (and the picture): its CutFailure is thrown on the calling thread, and no helper is left using the encoders of
// a band that is gone.

#include "engine/reencode/tileencoder.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tessarine {

class LaneWorkers;
class Pulse;
class StagingFolders;
class TileBatch;

class BandTiles {
public:
    // The tiles of cells firstCell .. firstCell + count - 1.
    BandTiles(LaneWorkers& workers, int firstCell, int count);
    ~BandTiles(); // drops the chunks not yet encoded and waits for the helpers
    BandTiles(const BandTiles&) = delete;
    BandTiles& operator=(const BandTiles&) = delete;

    // Starts every tile in its format, the pulse running just before each (and tileName asked then).
    void start(const std::function<TileFormat(int cell)>& formatOf, const std::function<QString(int cell)>& tileName,
               Pulse& pulse, StagingFolders& staging);
    // Waits until at most `pending` chunks are still to be encoded, encoding on the calling thread meanwhile
    // (the pulse beating between tiles). Throws the failure of a chunk, if any.
    void makeRoom(std::size_t pending, Pulse& pulse);
    // Queues the next chunk: feed(j, encoder) runs for every tile j, on a helper or on the calling thread.
    void post(std::function<void(std::size_t j, TileEncoder& encoder)> feed);
    // Completes every tile once every chunk is encoded; they join `finished`.
    void finish(Pulse& pulse, TileBatch& finished);

private:
    LaneWorkers& m_workers;
    int m_firstCell;
    std::vector<std::unique_ptr<TileEncoder>> m_encoders;
};

} // namespace tessarine

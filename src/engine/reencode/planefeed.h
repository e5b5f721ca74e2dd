#pragma once
// Feeds tiles straight from a JPEG's own sample planes (see PlaneStream) when its cell edges fall on whole samples
// of every component: the tiles keep the source's own chroma samples, and no time goes into resampling and colour
// conversion in either direction. A chunk is one row of MCUs; each tile is handed the rows of every component in
// its column (rows below the band repeat the band's last row). The rows are transformed from their blocks when the
// first tile is fed a chunk, on the thread that feeds it, not on the one that fills (see PlaneWork).

#include "engine/picture/planework.h"
#include "engine/reencode/tilefeed.h"

#include <QString>

#include <memory>
#include <vector>

namespace tessarine {

class PlaneStream;
class Pulse;

class PlaneFeed : public TileFeed {
public:
    // Cuts the JPEG at path, already opened as `stream` (whose planes fit the grid's cells), into `grid`.
    // pulse must outlive the feed.
    PlaneFeed(std::unique_ptr<PlaneStream> stream, const QString& path, const TileGrid& grid, int quality,
              Pulse& pulse);
    ~PlaneFeed() override;

    void startGroup(int first, int count) override;
    int fill(int chunk, const Span& band, int done) override;
    void feed(int chunk, std::size_t j, TileEncoder& encoder) override;
    void endGroup() override;

private:
    std::unique_ptr<PlaneStream> m_stream;
    QString m_path;
    Pulse& m_pulse;
    int m_width = 0;  // the picture's
    int m_height = 0;
    int m_hMax = 1;
    int m_vMax = 1;
    int m_first = 0;  // the group's first column
    int m_count = 0;  // and its number of columns
    // Row pointers of one chunk for every tile and component, in every chunk.
    std::vector<unsigned char*> m_pointers[kChunks];
    std::vector<unsigned char**> m_planes[kChunks];
    // What is left to do on the rows each chunk's fill decoded (their inverse DCT), done by the first of the
    // chunk's tiles to be fed, so that the thread that fills only reads the picture's codes.
    PlaneWork m_work[kChunks];
};

} // namespace tessarine

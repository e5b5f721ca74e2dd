#include "engine/lossless/losslesscuts.h"

#include "engine/base/pulse.h"
#include "engine/lossless/coefficientreader.h"
#include "engine/lossless/coefficienttilewriter.h"
#include "engine/lossless/losslesssource.h"
#include "engine/lossless/scancopier.h"
#include "engine/lossless/streamedtiles.h"
#include "engine/lossless/twowriters.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilestaging.h"

#include <algorithm>

namespace tessarine {

namespace {

// The stored left edge of every column of the copier, in increasing order: where any tile starts, and where one
// ends inside the picture (tiles that overlap, or a strip no tile holds, then start or end inside a column of
// tiles).
std::vector<int> columnStarts(const std::vector<StoredTile>& tiles, int pictureWidth)
{
    std::vector<int> columns;
    for (const StoredTile& tile : tiles) {
        columns.push_back(tile.x);
        if (tile.x + tile.width < pictureWidth)
            columns.push_back(tile.x + tile.width);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

// Runs one tile's write; a failure of its file names the tile.
template <class Write> bool ofTile(int cell, Write write)
{
    try {
        return write();
    } catch (const CutFailure& failure) {
        if (failure.cause() == CutFailure::Cause::Tile && failure.cell() < 0)
            throw failure.ofCell(cell);
        throw;
    }
}

} // namespace

bool CutByCopyingBits(LosslessSource& source, const std::vector<StoredTile>& tiles, const QStringList& names,
                      const QByteArray& exif, Pulse& pulse, std::size_t chunkBytes, const StagedCheck& check)
{
    std::FILE* file = source.scanStream();
    if (!file)
        return false;
    ScanCopier copier(source.cinfo(), file, chunkBytes);
    if (!copier.prepare(columnStarts(tiles, int(source.cinfo().image_width)), exif, source.icc()))
        return false;
    // Declined: the coefficients cut the picture, unless the copier finds it damaged.
    const auto decline = [&copier] {
        const QString damage = copier.damage();
        if (!damage.isEmpty())
            throw LosslessSource::damaged(damage);
        return false;
    };
    StreamedTiles written(copier, tiles, names);
    if (!written.place())
        return decline();
    for (int r = 0; r < copier.unitRows(); ++r) {
        pulse.beat();
        bool read = copier.parseRow();
        // The last row counts as read only once the scan is known to end right after it.
        if (read && r + 1 == copier.unitRows())
            read = copier.finish();
        if (!read || !written.addRow(r))
            return decline();
    }
    if (check)
        check(written.staged());
    written.commit();
    return true;
}

void CutFromCoefficients(LosslessSource& source, CoefficientReader& reader, const std::vector<StoredTile>& tiles,
                         const QStringList& names, const QByteArray& exif, Pulse& pulse, const StagedCheck& check)
{
    std::vector<int> need;
    for (const StoredTile& tile : tiles)
        need.push_back(tile.bottom());
    StagingFolders folders; // shared by both writers, gone after them
    CoefficientTileWriter writer[2] = {CoefficientTileWriter(source, exif, folders),
                                       CoefficientTileWriter(source, exif, folders)};
    TwoWriters writers(std::move(need), [&](int k, int w) {
        return ofTile(k, [&] {
            writer[w].write(reader.rows(), tiles[std::size_t(k)], names[k]);
            return true;
        });
    });
    writers.startHelper();
    reader.read(pulse, writers);
    writers.finish(pulse);
    writer[0].staging().adopt(writer[1].staging());
    if (check)
        check(writer[0].staging().closed());
    writer[0].staging().commitAll();
}

} // namespace tessarine

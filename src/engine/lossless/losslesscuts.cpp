#include "engine/lossless/losslesscuts.h"

#include "engine/base/picturelimits.h"
#include "engine/base/pulse.h"
#include "engine/lossless/coefficientreader.h"
#include "engine/lossless/coefficienttilewriter.h"
#include "engine/lossless/losslesssource.h"
#include "engine/lossless/scancopier.h"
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

// The rows of units (of `unit` stored pixels) each tile needs read.
std::vector<int> unitRowsNeeded(const std::vector<StoredTile>& tiles, int unit)
{
    std::vector<int> need;
    for (const StoredTile& tile : tiles)
        need.push_back((tile.bottom() + unit - 1) / unit);
    return need;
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

// Reads every row of coding units, telling the writers as rows become ready. False when the copier declined.
void parseRows(ScanCopier& copier, TwoWriters& writers, Pulse& pulse)
{
    for (int r = 0; r < copier.unitRows() && !writers.stopped(); ++r) {
        pulse.beat();
        bool read = copier.parseRow();
        // The last row counts as read only once the scan is known to end right after it.
        if (read && r + 1 == copier.unitRows())
            read = copier.finish();
        if (!read && copier.badCode()) {
            writers.fail(LosslessSource::damaged(QStringLiteral("Corrupt JPEG data: bad Huffman code")));
            return;
        }
        if (!read) {
            writers.decline();
            return;
        }
        writers.markRead(r + 1);
    }
}

} // namespace

bool CutByCopyingBits(LosslessSource& source, const std::vector<StoredTile>& tiles, const QStringList& names,
                      const QByteArray& exif, Pulse& pulse, const StagedCheck& check)
{
    const std::vector<int> columns = columnStarts(tiles, int(source.cinfo().image_width));
    const std::size_t scanStart = source.scanStart();
    const auto* data = reinterpret_cast<const unsigned char*>(source.bytes().constData());
    const std::size_t length = std::size_t(source.bytes().size());
    if (ScanCopier::memoryNeeded(source.cinfo(), length, int(columns.size())) > kMaxPictureBytes ||
        scanStart > length)
        return false;
    ScanCopier copier(source.cinfo(), data, length, scanStart);
    if (!copier.prepare(columns, exif, source.icc()))
        return false;

    StagingFolders folders; // shared by both writers, gone after them
    TileStaging staged[2] = {TileStaging(folders), TileStaging(folders)};
    TwoWriters writers(unitRowsNeeded(tiles, copier.unitHeight()), [&](int k, int writer) {
        return ofTile(k, [&] {
            std::FILE* file = staged[writer].open(names[k]);
            const bool copied = copier.writeTile(file, tiles[std::size_t(k)]);
            staged[writer].close();
            return copied;
        });
    });
    writers.startHelper();
    parseRows(copier, writers, pulse);
    if (!writers.finish(pulse))
        return false;
    staged[0].adopt(staged[1]);
    if (check)
        check(staged[0].closed());
    staged[0].commitAll();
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

/*
 * Writes each tile's bytes to its staged file while the scan is still being read. place() groups
 * the tiles by the copier's columns and sorts each column by first row. Then addRow(), called for
 * every row in turn, starts, extends or ends the one tile under way in each column. The bytes
 * gathered across the open tiles are appended to their files once they reach a threshold set by
 * the number of columns. Ended tiles go to the batch, which commit() renames into place.
 */
#include "engine/lossless/streamedtiles.h"

#include "engine/output/writestatus.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

namespace tessarine {

namespace {

// The tiles under way are written once they hold this much together: at least a megabyte, more with many
// columns, so that each append stays worth its open and close, and never more than a few megabytes.
std::size_t writeThreshold(std::size_t columns)
{
    // Example: 4 columns give 256 KiB, raised to 1 MiB; 200 columns give 12.5 MiB, lowered to 8
    // MiB.
    return std::clamp<std::size_t>(columns * (std::size_t(64) << 10), std::size_t(1) << 20, std::size_t(8) << 20);
}

} // namespace

StreamedTiles::StreamedTiles(const ScanCopier& copier, const std::vector<StoredTile>& tiles, const QStringList& names)
    : m_copier(copier), m_tiles(tiles), m_names(names)
{
}

StreamedTiles::~StreamedTiles() = default;

bool StreamedTiles::place()
{
    m_places.resize(m_tiles.size());
    for (std::size_t k = 0; k < m_tiles.size(); ++k) {
        // A tile the copier cannot place (one over several columns, where tiles overlap) is left to the
        // coefficient way.
        if (!m_copier.place(m_tiles[k], m_places[k]))
            return false;
        const int j = m_places[k].column;
        if (std::size_t(j) >= m_columns.size())
            m_columns.resize(std::size_t(j) + 1);
        m_columns[std::size_t(j)].tiles.push_back(int(k));
    }
    for (Column& column : m_columns) {
        std::sort(column.tiles.begin(), column.tiles.end(),
                  [&](int a, int b) { return m_places[std::size_t(a)].firstRow < m_places[std::size_t(b)].firstRow; });
        // Sorted by first row, a tile that starts before the one above it ends (lastRow is
        // exclusive) overlaps it; tiles that only touch, firstRow equal to the last one's lastRow,
        // pass.
        for (std::size_t i = 1; i < column.tiles.size(); ++i)
            if (m_places[std::size_t(column.tiles[i])].firstRow < m_places[std::size_t(column.tiles[i - 1])].lastRow)
                return false;
    }
    m_writeAt = writeThreshold(m_columns.size());
    return true;
}

bool StreamedTiles::addRow(int row)
{
    for (std::size_t j = 0; j < m_columns.size(); ++j)
        if (!addTo(m_columns[j], int(j), row))
            return false;
    if (m_pending >= m_writeAt)
        writeAll();
    return true;
}

bool StreamedTiles::addTo(Column& column, int j, int row)
{
    // A column whose tiles are all ended, or whose next tile starts below this row, takes nothing
    // from it.
    if (column.next >= column.tiles.size())
        return true;
    const int k = column.tiles[column.next];
    const TileEmitter::Place& place = m_places[std::size_t(k)];
    if (row < place.firstRow)
        return true;
    // Only what this row adds goes into m_pending; for a new tile, before is 0, so the header
    // begin() writes counts too.
    const std::size_t before = column.open ? column.state.out.bytes.size() : 0;
    if (!column.open) {
        m_copier.begin(column.state, place);
        column.file = std::make_unique<TileFile>(m_names[k], m_folders);
        if (column.file->create() != WriteStatus::Ok)
            throw fileWriteFailure(k, m_names[k], column.file->systemError() ? column.file->systemError() : EIO);
        column.open = true;
    }
    if (!m_copier.add(column.state, j))
        return false;
    // lastRow is exclusive, so row lastRow - 1 is the tile's last: the tile is ended, written
    // whole, handed to the batch, and the column moves on to its next tile.
    if (row + 1 == place.lastRow) {
        m_copier.end(column.state);
        // Counted before write(), which takes what it writes back out of m_pending.
        m_pending += column.state.out.bytes.size() - before;
        write(column);
        m_done.add(k, column.file->release(), QFile::encodeName(m_names[k]));
        column.file.reset();
        column.state = TileEmitter::Tile();
        column.open = false;
        ++column.next;
        return true;
    }
    m_pending += column.state.out.bytes.size() - before;
    return true;
}

void StreamedTiles::write(Column& column)
{
    std::vector<unsigned char>& bytes = column.state.out.bytes;
    if (bytes.empty())
        return;
    const int k = column.tiles[column.next];
    if (column.file->append(bytes.data(), bytes.size()) != WriteStatus::Ok)
        throw fileWriteFailure(k, m_names[k], column.file->systemError() ? column.file->systemError() : EIO);
    m_pending -= std::min(m_pending, bytes.size());
    bytes.clear();
}

void StreamedTiles::writeAll()
{
    for (Column& column : m_columns)
        if (column.open)
            write(column);
    // Every open tile's bytes have just been written, so nothing is pending.
    m_pending = 0;
}

void StreamedTiles::commit()
{
    m_done.commit();
}

} // namespace tessarine

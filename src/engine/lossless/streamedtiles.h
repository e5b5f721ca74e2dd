#pragma once
// The tiles of a cut by copying coded bits, written as the rows of coding units are read (see ScanCopier): each
// column of tiles has one tile under way at a time, whose bytes are gathered in memory and appended to its staged
// file (TileFile: no descriptor stays open, however many columns) whenever the tiles under way hold a few
// megabytes together, and when it ends. All or nothing: commit() renames every tile into place; until then the
// files lie in the picture's staging folders, and destroying the object removes them.

#include "engine/lossless/scancopier.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilebatch.h"
#include "engine/output/tilefile.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace tessarine {

class StreamedTiles {
public:
    // tiles[k] is named names[k]; copier must be prepared with the tiles' columns, and outlive this object.
    StreamedTiles(const ScanCopier& copier, const std::vector<StoredTile>& tiles, const QStringList& names);
    ~StreamedTiles();
    StreamedTiles(const StreamedTiles&) = delete;
    StreamedTiles& operator=(const StreamedTiles&) = delete;

    // Finds each tile's column and rows; false when one is no tile of one of the copier's columns, or two overlap.
    bool place();
    // Adds the row of coding units `row`, just parsed, to the tiles it belongs to: starts those whose first row it
    // is (their files made) and ends those whose last row it is. False when a tile cannot be copied after all.
    // Throws CutFailure (Cause::Tile, with the tile's cell) when a tile's file cannot be made or written.
    bool addRow(int row);
    // The tiles written, still under their temporary names. Every tile must be ended.
    const TileBatch& staged() const { return m_done; }
    // Renames every tile into place, all or none (see TileBatch). Every tile must be ended.
    void commit();

private:
    struct Column {
        std::vector<int> tiles; // by first row
        std::size_t next = 0;   // in tiles: the one under way, or the next to start
        bool open = false;
        TileEmitter::Tile state;
        std::unique_ptr<TileFile> file;
    };

    bool addTo(Column& column, int j, int row);
    void write(Column& column);
    void writeAll();

    const ScanCopier& m_copier;
    const std::vector<StoredTile>& m_tiles;
    const QStringList& m_names;
    std::vector<TileEmitter::Place> m_places;
    // In this order, so that they go in reverse: the files under way, the finished ones, then their folders.
    StagingFolders m_folders;
    TileBatch m_done{TileBatch::Wording::Path};
    std::vector<Column> m_columns;
    std::size_t m_pending = 0; // bytes gathered in all the tiles under way
    std::size_t m_writeAt = 0;
};

} // namespace tessarine

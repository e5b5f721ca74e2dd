#pragma once
// The tiles of one picture written through C streams, all or nothing: each tile goes to a file of its name in the
// picture's staging folder inside the tile's folder (see StagingFolders, which the exit clean-up knows), is closed
// as soon as the tile is written, and is renamed to the tile's name only by commitAll(), once every tile of the
// picture is written (see TileBatch). So at most one file is open at a time, however many tiles there are, and a
// picture that fails (or a program that is stopped) leaves no tile of it and no temporary file. Destroying a
// TileStaging that was not committed removes every file it made.
//
// Failures are CutFailures with Cause::Tile, the errno and no cell (-1: files are known here by name only), worded
// "Cannot write <tile>: <reason>" with Failure::fromErrno's number (see fileWriteFailure). The write-protected rule
// (writeprotection.h) is the caller's to apply when it names its tiles: not every file written here is a tile.

#include "engine/output/tilebatch.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace tessarine {

class StagingFolders;

class TileStaging {
public:
    // `folders` must outlive the TileStaging; the writers of one picture may share it.
    explicit TileStaging(StagingFolders& folders) : m_folders(folders) {}
    ~TileStaging();
    TileStaging(const TileStaging&) = delete;
    TileStaging& operator=(const TileStaging&) = delete;

    // Creates the temporary file of the tile finalPath and returns it open for writing (it stays owned by
    // TileStaging; the caller writes to it and calls close()). Throws CutFailure when it cannot be made.
    std::FILE* open(const QString& finalPath);
    // Closes the file open() returned; throws CutFailure when a write to it failed, the disk is full or closing
    // fails (the file is removed then).
    void close();
    // Renames every closed temporary file to its tile's name, replacing files of those names, in the order they
    // were opened, all or none (TileBatch::commit): throws CutFailure at the first rename that fails, and then
    // none of the picture's tiles is left.
    void commitAll();
    // Removes every temporary file not yet renamed.
    void discardAll();
    // Empties the file open() returned, to write the tile again from its start.
    void restart();
    // Takes over the closed temporary files of other (another writer of the same picture's tiles), to be renamed
    // by this one's commitAll().
    void adopt(TileStaging& other);
    // The closed files not yet renamed.
    const TileBatch& closed() const { return m_closed; }

private:
    // Closes the open file and removes it.
    void dropOpen();

    StagingFolders& m_folders;
    TileBatch m_closed{TileBatch::Wording::Path};
    std::FILE* m_open = nullptr;
    QByteArray m_openPath;  // the open file's temporary path
    QString m_openTile;     // and its tile's name
};

} // namespace tessarine

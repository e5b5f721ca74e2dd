#pragma once
// The tiles of one picture, written all or nothing: each tile goes to a file of its name in the picture's staging
// folder inside the tile's folder (see StagingFolders, which the exit clean-up knows), is closed as soon as the
// tile is written, and is renamed to the tile's name only by commitAll(), once every tile of the picture is
// written. So at most one file is open at a time, however many tiles there are, and a picture that fails (or a
// program that is stopped) leaves no tile of it and no temporary file. Destroying a TileStaging that was not
// committed removes every file it made.

#include <QByteArray>
#include <QList>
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
    // TileStaging; the caller writes to it and calls close()). Throws Failure (from errno) when it cannot be made.
    std::FILE* open(const QString& finalPath);
    // Closes the file open() returned; throws Failure when a write to it failed, the disk is full or closing fails.
    void close();
    // Renames every closed temporary file to its tile's name, replacing files of those names, in the order they
    // were opened. Throws Failure at the first rename that fails; then the tiles already renamed and the
    // temporary files not yet renamed are removed, so none of the picture's tiles is left.
    void commitAll();
    // Removes every temporary file not yet renamed.
    void discardAll();
    // Empties the file open() returned, to write the tile again from its start.
    void restart();
    // Takes over the closed temporary files of other (another writer of the same picture's tiles), to be renamed
    // by this one's commitAll().
    void adopt(TileStaging& other);

    int count() const { return int(m_tiles.size()); }

private:
    struct Staged {
        QByteArray tempPath;
        QByteArray finalPath;
    };
    StagingFolders& m_folders;
    QList<Staged> m_tiles;
    std::FILE* m_open = nullptr;
};

} // namespace tessarine

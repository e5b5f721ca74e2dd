#pragma once
// The file of one tile while it is being written. It is made under the tile's own name in the picture's staging
// folder inside the tile's folder (see StagingFolders) and only renamed to the tile's name by commit(), once every
// byte is written; so a failed or interrupted write never leaves a half-written file under the tile's name.
// Destroying a TileFile that was not committed removes its file.
//
// No descriptor stays open between calls: create() makes the file and closes it at once, and append() opens it,
// writes and closes it again. So a picture may have any number of tiles under way, however low the limit of open
// files.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace tessarine {

class StagingFolders;

class TileFile {
public:
    // `staging` must outlive the TileFile.
    TileFile(QString finalPath, StagingFolders& staging);
    ~TileFile();
    TileFile(const TileFile&) = delete;
    TileFile& operator=(const TileFile&) = delete;

    // Makes the empty file in the staging folder. Returns a WriteStatus (0 when it exists; AccessDenied for a tile
    // whose name is a write-protected file, see writeprotection.h).
    int create();
    // Appends bytes to the file; a WriteStatus.
    int append(const unsigned char* data, std::size_t length);
    // Renames the file to the tile's name, replacing a file of that name; a WriteStatus. The file is removed when
    // the rename fails.
    int commit();
    // Removes the file while it is not committed (also done by the destructor).
    void discard();
    // Removes the tile that commit() put in place (its picture failed after all).
    void withdraw();

    const QString& finalPath() const { return m_finalPath; }

private:
    QString m_finalPath;
    StagingFolders& m_staging;
    QByteArray m_stagedPath;
    bool m_committed = false;
};

} // namespace tessarine

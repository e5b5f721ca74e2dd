#pragma once
// The file of one tile while it is being written. It is made under the tile's own name in the picture's staging
// folder inside the tile's folder (see StagingFolders) and handed over by release(), once every byte is written,
// to be renamed to the tile's name with the picture's other tiles (see TileBatch); so a failed or interrupted write
// never leaves a half-written file under the tile's name. Destroying a TileFile that was not released removes its
// file.
//
// No descriptor stays open between calls: create() makes the file and closes it at once, and append() opens it,
// writes and closes it again. So a picture may have any number of tiles under way, however low the limit of open
// files. Failures are WriteStatus numbers (append() runs inside libjpeg, where nothing may be thrown), with the
// errno of the failed file operation kept in systemError().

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
    // Hands the complete file over: returns its staged path (native), which the TileFile forgets.
    QByteArray release();
    // Removes the file while it is not released (also done by the destructor).
    void discard();

    // The errno of the last failed file operation, 0 when none failed.
    int systemError() const { return m_systemError; }
    const QString& finalPath() const { return m_finalPath; }

private:
    // Keeps err and returns its WriteStatus.
    int failed(int err);

    QString m_finalPath;
    StagingFolders& m_staging;
    QByteArray m_stagedPath;
    int m_systemError = 0;
};

} // namespace tessarine

#pragma once
// The file of one tile while it is being written. It is created under a temporary name in the tile's own folder
// (".<name>.XXXXXX.tmp") and only renamed to the tile's name by commit(), once every byte is written; so a failed
// or interrupted write never leaves a half-written file under the tile's name. Destroying a TileFile that was not
// committed removes the temporary file.
//
// No descriptor stays open between calls: create() makes the file and closes it at once, and append() opens it,
// writes and closes it again. So a picture may have any number of tiles under way, however low the limit of
// open files. While it exists, the temporary file is registered with ExitCleanup, so that an early end of the
// program removes it too.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace tessarine {

class TileFile {
public:
    explicit TileFile(QString finalPath);
    ~TileFile();
    TileFile(const TileFile&) = delete;
    TileFile& operator=(const TileFile&) = delete;

    // Creates the empty temporary file. Returns a WriteStatus (0 when it exists).
    int create();
    // Appends bytes to the temporary file; a WriteStatus.
    int append(const unsigned char* data, std::size_t length);
    // Renames the temporary file to the tile's name, replacing a file of that name; a WriteStatus. The temporary
    // file is removed when the rename fails.
    int commit();
    // Removes the temporary file (also done by the destructor).
    void discard();
    // Removes the tile that commit() put in place (its picture failed after all).
    void withdraw();

    const QString& finalPath() const { return m_finalPath; }

private:
    QString m_finalPath;
    QByteArray m_tempPath;
    bool m_committed = false;
};

} // namespace tessarine

#pragma once
// The file of one tile while it is being written. It is created under a temporary name in the tile's own folder
// (".<name>.XXXXXX.tmp") and only renamed to the tile's name by commit(), when every byte is written and the file
// closed; so a failed or interrupted write never leaves a half-written file under the tile's name. Destroying a
// TileFile that was not committed removes the temporary file.

#include <QByteArray>
#include <QString>

namespace tessarine {

class TileFile {
public:
    explicit TileFile(QString finalPath);
    ~TileFile();
    TileFile(const TileFile&) = delete;
    TileFile& operator=(const TileFile&) = delete;

    // Creates the temporary file. Returns a WriteStatus (0 when it is open).
    int create();
    // Appends bytes; a WriteStatus.
    int write(const unsigned char* data, std::size_t length);
    // Closes the temporary file and renames it to the tile's name, replacing a file of that name; a WriteStatus.
    int commit();
    // Closes and removes the temporary file (also done by the destructor).
    void discard();

    const QString& finalPath() const { return m_finalPath; }

private:
    QString m_finalPath;
    QByteArray m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace tessarine

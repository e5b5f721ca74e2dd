/*
 * Writes a picture's tiles one at a time through a buffered C stream on a staged file. Each closed
 * file moves into m_closed, a TileBatch that commitAll() renames as a whole. At most one stream is
 * open: open() closes the previous one first. Every failure unlinks the open staged file before a
 * CutFailure is thrown.
 */
#include "engine/output/tilestaging.h"

#include "engine/output/stagingfolders.h"
#include "engine/output/writestatus.h"
#include "services/pathhelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine {

namespace {

// Full buffering of 256 KiB, so a tile reaches its file in a few large writes.
constexpr std::size_t kWriteBuffer = 256 * 1024;

} // namespace

TileStaging::~TileStaging()
{
    discardAll();
}

std::FILE* TileStaging::open(const QString& finalPath)
{
    // A failure of the previous tile throws here, before the new file is made.
    close();
    QByteArray staging;
    if (m_folders.folderFor(QFile::encodeName(GetFolderPath(finalPath)), staging) != 0)
        throw fileWriteFailure(-1, finalPath, errno);
    const QByteArray temp = staging + QFile::encodeName(GetFileName(finalPath));
    // Mode 0666 less the umask: the mode any new file of the user gets.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw fileWriteFailure(-1, finalPath, errno);
    // Recorded before fdopen, so dropOpen() can unlink the file if the stream cannot be made.
    m_openPath = temp;
    m_openTile = finalPath;
    m_open = ::fdopen(fd, "wb");
    if (!m_open) {
        const int err = errno;
        ::close(fd);
        dropOpen();
        throw fileWriteFailure(-1, finalPath, err);
    }
    std::setvbuf(m_open, nullptr, _IOFBF, kWriteBuffer);
    return m_open;
}

void TileStaging::close()
{
    if (!m_open)
        return;
    std::FILE* f = std::exchange(m_open, nullptr);
    const bool writeFailed = std::ferror(f) != 0;
    // The errno kept is the flush's, else the close's, else errno as it stood after the writes;
    // EIO is used when that is 0.
    int err = errno;
    const bool flushFailed = std::fflush(f) != 0;
    if (flushFailed)
        err = errno;
    const bool closeFailed = std::fclose(f) != 0;
    if (closeFailed && !flushFailed)
        err = errno;
    if (writeFailed || flushFailed || closeFailed) {
        // Copied because dropOpen() clears m_openTile before the throw uses the name.
        const QString tile = m_openTile;
        dropOpen();
        throw fileWriteFailure(-1, tile, err ? err : EIO);
    }
    // Only a file that closed without error joins the batch, with cell -1, since files are known
    // here by name only.
    m_closed.add(-1, std::exchange(m_openPath, QByteArray()), QFile::encodeName(m_openTile));
    m_openTile.clear();
}

void TileStaging::commitAll()
{
    // Closing first puts the last open tile into the batch and reports its write errors before
    // anything is renamed.
    close();
    m_closed.commit();
}

void TileStaging::discardAll()
{
    dropOpen();
    m_closed.discard();
}

void TileStaging::restart()
{
    if (!m_open)
        return;
    // Flushing before the truncation keeps buffered bytes from landing in the file after it is
    // emptied; clearerr clears an earlier write error, so close() does not fail on it later.
    std::fflush(m_open);
    std::clearerr(m_open);
    if (::ftruncate(::fileno(m_open), 0) != 0 || std::fseek(m_open, 0, SEEK_SET) != 0)
        throw fileWriteFailure(-1, m_openTile, errno);
}

void TileStaging::adopt(TileStaging& other)
{
    // Moves other's open file into its own batch first, so it is taken over too.
    other.close();
    m_closed.adopt(other.m_closed);
}

void TileStaging::dropOpen()
{
    if (m_open) {
        // The result is ignored because the file is removed anyway.
        std::fclose(m_open);
        m_open = nullptr;
    }
    if (!m_openPath.isEmpty())
        ::unlink(m_openPath.constData());
    m_openPath.clear();
    m_openTile.clear();
}

} // namespace tessarine

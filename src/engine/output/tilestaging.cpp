#include "engine/output/tilestaging.h"

#include "engine/output/stagingfolders.h"
#include "services/exitcleanup.h"
#include "services/failure.h"
#include "services/pathhelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine {

namespace {

constexpr std::size_t kWriteBuffer = 256 * 1024;

} // namespace

TileStaging::~TileStaging()
{
    discardAll();
}

std::FILE* TileStaging::open(const QString& finalPath)
{
    close();
    const QByteArray target = QFile::encodeName(finalPath);
    QByteArray staging;
    if (m_folders.folderFor(QFile::encodeName(GetFolderPath(finalPath)), staging) != 0)
        throw Failure::fromErrno(errno, QStringLiteral("Cannot write ") + finalPath);
    const QByteArray temp = staging + QFile::encodeName(GetFileName(finalPath));
    // Mode 0666 less the umask: the mode any new file of the user gets.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Failure::fromErrno(errno, QStringLiteral("Cannot write ") + finalPath);
    m_tiles.append({temp, target});
    m_open = ::fdopen(fd, "wb");
    if (!m_open) {
        const int err = errno;
        ::close(fd);
        throw Failure::fromErrno(err, QStringLiteral("Cannot write ") + finalPath);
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
    int err = errno;
    const bool flushFailed = std::fflush(f) != 0;
    if (flushFailed)
        err = errno;
    const bool closeFailed = std::fclose(f) != 0;
    if (closeFailed && !flushFailed)
        err = errno;
    if (writeFailed || flushFailed || closeFailed)
        throw Failure::fromErrno(err ? err : EIO,
                                 QStringLiteral("Cannot write ") + QFile::decodeName(m_tiles.last().finalPath));
}

void TileStaging::commitAll()
{
    close();
    int err = 0;
    QString failedName;
    // Whole or not at all, also when the program is ended from another thread meanwhile.
    ExitCleanup::withEndHeld([&] {
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const Staged& tile = m_tiles[i];
            if (::rename(tile.tempPath.constData(), tile.finalPath.constData()) != 0) {
                err = errno;
                failedName = QFile::decodeName(tile.finalPath);
                // None of the picture's tiles stays: those already renamed are removed again.
                for (qsizetype j = 0; j < i; ++j)
                    ::unlink(m_tiles[j].finalPath.constData());
                m_tiles.remove(0, i);
                discardAll();
                return;
            }
        }
        m_tiles.clear();
    });
    if (err != 0)
        throw Failure::fromErrno(err, QStringLiteral("Cannot write ") + failedName);
}

void TileStaging::discardAll()
{
    if (m_open) {
        std::fclose(m_open);
        m_open = nullptr;
    }
    for (const Staged& tile : std::as_const(m_tiles)) {
        ::unlink(tile.tempPath.constData());
    }
    m_tiles.clear();
}

void TileStaging::restart()
{
    if (!m_open)
        return;
    std::fflush(m_open);
    std::clearerr(m_open);
    if (::ftruncate(::fileno(m_open), 0) != 0 || std::fseek(m_open, 0, SEEK_SET) != 0)
        throw Failure::fromErrno(errno, QStringLiteral("Cannot write ") + QFile::decodeName(m_tiles.last().finalPath));
}

void TileStaging::adopt(TileStaging& other)
{
    other.close();
    m_tiles.append(other.m_tiles);
    other.m_tiles.clear();
}

} // namespace tessarine

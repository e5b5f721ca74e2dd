#include "engine/tilestaging.h"

#include "services/exitcleanup.h"
#include "services/failure.h"
#include "services/pathhelpers.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {

namespace {

constexpr std::size_t kWriteBuffer = 256 * 1024;

// mkstemp makes files readable by their owner only; a tile gets the mode any new file of the user gets.
mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

} // namespace

TileStaging::~TileStaging()
{
    discardAll();
}

std::FILE* TileStaging::open(const QString& finalPath)
{
    close();
    const QByteArray target = QFile::encodeName(finalPath);
    const QByteArray folder = QFile::encodeName(GetFolderPath(finalPath));
    // At most 200 bytes of the tile's name, so a tile whose own name just fits the file system's limit still can
    // have a temporary name.
    QByteArray temp = folder + '.' + QFile::encodeName(GetFileName(finalPath)).left(200) + ".XXXXXX.tmp";
    const int fd = ExitCleanup::createFile(temp, 4);
    if (fd < 0)
        throw Failure::fromErrno(errno, QStringLiteral("Cannot write ") + finalPath);
    m_tiles.append({temp, target});
    ::fchmod(fd, newFileMode());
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
            ExitCleanup::dropFile(tile.tempPath);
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
        ExitCleanup::dropFile(tile.tempPath);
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

#include "engine/tilefile.h"

#include "engine/jpegwriter.h"
#include "services/exitcleanup.h"
#include "services/pathhelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {

namespace {

// mkstemp creates files readable by their owner only; a tile gets the mode any new file of the user would get.
mode_t newFileMode()
{
    static mode_t mode = 0644;
    static std::once_flag once;
    std::call_once(once, [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    });
    return mode;
}

int writeAll(int fd, const unsigned char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return writeStatusForErrno(errno);
        }
        data += n;
        length -= std::size_t(n);
    }
    return WriteStatus::Ok;
}

} // namespace

TileFile::TileFile(QString finalPath) : m_finalPath(std::move(finalPath)) {}

TileFile::~TileFile()
{
    discard();
}

int TileFile::create()
{
    discard();
    m_committed = false;
    const QByteArray target = QFile::encodeName(m_finalPath);
    if (target.isEmpty() || target.endsWith('/'))
        return WriteStatus::InvalidParameter;
    // An existing tile that the user cannot write stays as it is, as with any write-protected file.
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
        return writeStatusForErrno(errno);
    const QByteArray folder = QFile::encodeName(GetFolderPath(m_finalPath));
    // The temporary name takes at most 200 bytes of the tile's name, so a tile whose own name just fits the
    // file system's limit can still be written.
    const QByteArray name = QFile::encodeName(GetFileName(m_finalPath)).left(200);
    QByteArray templ = folder + '.' + name + ".XXXXXX.tmp";
    const int fd = ::mkstemps(templ.data(), 4);
    if (fd < 0)
        return writeStatusForErrno(errno);
    ExitCleanup::addFile(templ);
    m_tempPath = templ;
    ::fchmod(fd, newFileMode());
    if (::close(fd) != 0) {
        const int status = writeStatusForErrno(errno);
        discard();
        return status;
    }
    return WriteStatus::Ok;
}

int TileFile::append(const unsigned char* data, std::size_t length)
{
    if (m_tempPath.isEmpty() || m_committed)
        return WriteStatus::GenericError;
    // Without O_CREAT: a temporary file that has gone is a failure, never made again.
    const int fd = ::open(m_tempPath.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return writeStatusForErrno(errno);
    int status = writeAll(fd, data, length);
    if (::close(fd) != 0 && status == WriteStatus::Ok)
        status = writeStatusForErrno(errno);
    return status;
}

int TileFile::commit()
{
    if (m_tempPath.isEmpty() || m_committed)
        return WriteStatus::GenericError;
    if (::rename(m_tempPath.constData(), QFile::encodeName(m_finalPath).constData()) != 0) {
        const int status = writeStatusForErrno(errno);
        discard();
        return status;
    }
    m_committed = true;
    ExitCleanup::dropFile(m_tempPath);
    m_tempPath.clear();
    return WriteStatus::Ok;
}

void TileFile::discard()
{
    if (m_committed || m_tempPath.isEmpty())
        return;
    ::unlink(m_tempPath.constData());
    ExitCleanup::dropFile(m_tempPath);
    m_tempPath.clear();
}

void TileFile::withdraw()
{
    if (!m_committed)
        return;
    ::unlink(QFile::encodeName(m_finalPath).constData());
    m_committed = false;
}

} // namespace tessarine

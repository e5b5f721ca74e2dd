#include "engine/output/tilefile.h"

#include "engine/output/writestatus.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/writeprotection.h"
#include "services/pathhelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine {

namespace {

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

TileFile::TileFile(QString finalPath, StagingFolders& staging) : m_finalPath(std::move(finalPath)), m_staging(staging)
{
}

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
    if (isWriteProtected(target))
        return WriteStatus::AccessDenied;
    QByteArray staging;
    const int status = m_staging.folderFor(QFile::encodeName(GetFolderPath(m_finalPath)), staging);
    if (status != WriteStatus::Ok)
        return status;
    const QByteArray path = staging + QFile::encodeName(GetFileName(m_finalPath));
    // Mode 0666 less the umask: the mode any new file of the user gets.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return writeStatusForErrno(errno);
    m_stagedPath = path;
    if (::close(fd) != 0) {
        const int closeStatus = writeStatusForErrno(errno);
        discard();
        return closeStatus;
    }
    return WriteStatus::Ok;
}

int TileFile::append(const unsigned char* data, std::size_t length)
{
    if (m_stagedPath.isEmpty() || m_committed)
        return WriteStatus::GenericError;
    // Without O_CREAT: a file that has gone is a failure, never made again.
    const int fd = ::open(m_stagedPath.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return writeStatusForErrno(errno);
    int status = writeAll(fd, data, length);
    if (::close(fd) != 0 && status == WriteStatus::Ok)
        status = writeStatusForErrno(errno);
    return status;
}

int TileFile::commit()
{
    if (m_stagedPath.isEmpty() || m_committed)
        return WriteStatus::GenericError;
    if (::rename(m_stagedPath.constData(), QFile::encodeName(m_finalPath).constData()) != 0) {
        const int status = writeStatusForErrno(errno);
        discard();
        return status;
    }
    m_committed = true;
    m_stagedPath.clear();
    return WriteStatus::Ok;
}

void TileFile::discard()
{
    if (m_committed || m_stagedPath.isEmpty())
        return;
    ::unlink(m_stagedPath.constData());
    m_stagedPath.clear();
}

void TileFile::withdraw()
{
    if (!m_committed)
        return;
    ::unlink(QFile::encodeName(m_finalPath).constData());
    m_committed = false;
}

} // namespace tessarine

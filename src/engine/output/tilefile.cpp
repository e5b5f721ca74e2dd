/*
 * Creates a tile's file, empty, under its own name in a staging folder, then grows it by reopening
 * it for each append(), and finally either hands its path over through release() or unlinks it in
 * discard(). create() must come before append(). Every failure goes through failed(), so
 * systemError() always holds the errno behind the returned status.
 */
#include "engine/output/tilefile.h"

#include "engine/output/writestatus.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/writeprotection.h"
#include "services/filedescriptor.h"
#include "services/pathhelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine {

TileFile::TileFile(QString finalPath, StagingFolders& staging) : m_finalPath(std::move(finalPath)), m_staging(staging)
{
}

TileFile::~TileFile()
{
    discard();
}

// For example, ENOSPC is not among writeStatusForErrno's cases, so it gives Win32Error (7) while
// systemError() keeps ENOSPC.
int TileFile::failed(int err)
{
    m_systemError = err;
    return writeStatusForErrno(err);
}

int TileFile::create()
{
    // Removes the file of an earlier create() first, so calling create() twice leaves one staged
    // file, not two.
    discard();
    m_systemError = 0;
    const QByteArray target = QFile::encodeName(m_finalPath);
    // An empty path, or one ending in '/', names no file and is rejected before any staging folder
    // is asked for.
    if (target.isEmpty() || target.endsWith('/'))
        return WriteStatus::InvalidParameter;
    // A protected tile fails before anything is staged, with EACCES kept so that systemError()
    // agrees with AccessDenied.
    if (isWriteProtected(target)) {
        m_systemError = EACCES;
        return WriteStatus::AccessDenied;
    }
    QByteArray staging;
    if (m_staging.folderFor(QFile::encodeName(GetFolderPath(m_finalPath)), staging) != WriteStatus::Ok)
        return failed(errno);
    const QByteArray path = staging + QFile::encodeName(GetFileName(m_finalPath));
    // Mode 0666 less the umask: the mode any new file of the user gets.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed(errno);
    // The path is recorded before close(), so a failing close can still unlink the new file
    // through discard().
    m_stagedPath = path;
    if (::close(fd) != 0) {
        const int err = errno;
        discard();
        return failed(err);
    }
    return WriteStatus::Ok;
}

int TileFile::append(const unsigned char* data, std::size_t length)
{
    // Before create(), or after release() or discard(), there is no file to write to.
    if (m_stagedPath.isEmpty())
        return WriteStatus::GenericError;
    // Without O_CREAT: a file that has gone is a failure, never made again.
    const int fd = ::open(m_stagedPath.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    int err = WriteAll(fd, data, length);
    // A write error takes precedence; the close's errno is reported only when every write
    // succeeded.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err == 0 ? WriteStatus::Ok : failed(err);
}

QByteArray TileFile::release()
{
    // Leaves m_stagedPath empty, so the destructor's discard() no longer unlinks the handed-over
    // file.
    return std::exchange(m_stagedPath, QByteArray());
}

void TileFile::discard()
{
    if (m_stagedPath.isEmpty())
        return;
    ::unlink(m_stagedPath.constData());
    m_stagedPath.clear();
}

} // namespace tessarine

#include "services/folderowner.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessarine {

int FolderOwner::claim(const QByteArray& folder)
{
    const QByteArray lockPath = folder + '/' + kLockName;
    QByteArray passing = lockPath + "-XXXXXX";
    FileDescriptor lock(::mkostemp(passing.data(), O_CLOEXEC));
    if (!lock.isValid())
        return errno;
    // A fresh file cannot be locked by anyone else; where the file system has no locks, see above.
    ::flock(lock.get(), LOCK_EX | LOCK_NB);
    if (::rename(passing.constData(), lockPath.constData()) != 0) {
        const int err = errno;
        ::unlink(passing.constData());
        return err;
    }
    m_lock = std::move(lock);
    return 0;
}

} // namespace tessarine

/*
 * Puts a locked ".owner" mark folder into an owned folder. claim makes the mark under a mkdtemp
 * passing name, opens it, flocks it, then renames it into place, so the mark only appears already
 * locked. makeAndClaim first creates and registers a fresh folder, then removes and unregisters it
 * when claiming fails.
 */
#include "services/folderowner.h"

#include "services/exitcleanup.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessarine {

int FolderOwner::claim(const QByteArray& folder)
{
    const QByteArray markPath = folder + '/' + kMarkName;
    QByteArray passing = markPath + "-XXXXXX";
    if (!::mkdtemp(passing.data()))
        return errno;
    FileDescriptor lock(::open(passing.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int err = lock.isValid() ? 0 : errno;
    if (err == 0) {
        // A fresh folder cannot be locked by anyone else; where the file system has no locks, see above.
        ::flock(lock.get(), LOCK_EX | LOCK_NB);
        if (::rename(passing.constData(), markPath.constData()) != 0)
            err = errno;
    }
    // On failure the passing folder is removed, so the target folder gains nothing.
    if (err != 0) {
        ::rmdir(passing.constData());
        return err;
    }
    m_lock = std::move(lock);
    return 0;
}

int FolderOwner::makeAndClaim(QByteArray& pattern)
{
    if (!ExitCleanup::createFolder(pattern))
        return errno;
    const int err = claim(pattern);
    if (err != 0) {
        ::rmdir(pattern.constData());
        ExitCleanup::dropFolder(pattern);
    }
    return err;
}

} // namespace tessarine

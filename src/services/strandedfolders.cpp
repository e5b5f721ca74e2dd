#include "services/strandedfolders.h"

#include "services/exitcleanup.h"
#include "services/filedescriptor.h"
#include "services/folderowner.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine::StrandedFolders {

namespace {

constexpr int kNameLetters = 6;
// Folders nested deeper than this inside a stranded folder are left (none of Tessarine's nests at all).
constexpr int kDeepest = 16;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A listing of the folder open as folderFd, on a descriptor of its own.
DirHandle listing(int folderFd)
{
    const int fd = ::dup(folderFd);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return DirHandle(dir);
}

bool isDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the folder open as folderFd: files and links are unlinked, folders emptied and removed.
void removeContents(int folderFd, int depth)
{
    const DirHandle dir = listing(folderFd);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isDotEntry(entry->d_name) || ::unlinkat(folderFd, entry->d_name, 0) == 0)
            continue;
        if ((errno != EISDIR && errno != EPERM) || depth >= kDeepest)
            continue;
        const FileDescriptor inner(
            ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.isValid())
            continue;
        removeContents(inner.get(), depth + 1);
        ::unlinkat(folderFd, entry->d_name, AT_REMOVEDIR);
    }
}

// True when a folder without a mark has not been written to for the grace time (making it and adding its mark are
// writes).
bool outlivedGrace(const struct stat& folder)
{
    return std::time(nullptr) - folder.st_mtime > kGraceSeconds;
}

// Removes the folder `name` inside the folder open as parentFd when it is stranded. The lock taken stays held
// while it is removed, so that no other program judges it at the same time.
void removeIfStranded(int parentFd, const char* name)
{
    const FileDescriptor folder(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderStatus = {};
    if (!folder.isValid() || ::fstat(folder.get(), &folderStatus) != 0 || folderStatus.st_uid != ::geteuid())
        return;
    const FileDescriptor lock(
        ::openat(folder.get(), FolderOwner::kMarkName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.isValid()) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            return;
    } else if (errno != ENOENT || !outlivedGrace(folderStatus)) {
        return;
    }
    removeContents(folder.get(), 0);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

bool isOwnName(const QByteArray& name, const QByteArray& prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QByteArray rest = name.mid(prefix.size());
    if (rest.size() < kNameLetters)
        return false;
    for (int i = 0; i < kNameLetters; ++i) {
        const char c = rest[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    const QByteArray tail = rest.mid(kNameLetters);
    return tail.isEmpty() || tail == ExitCleanup::kEndingSuffix;
}

void removeStranded(const QByteArray& parent, const QByteArray& prefix)
{
    const FileDescriptor parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid())
        return;
    const DirHandle dir = listing(parentFd.get());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && isOwnName(entry->d_name, prefix))
            removeIfStranded(parentFd.get(), entry->d_name);
    }
}

} // namespace tessarine::StrandedFolders

#pragma once
// The rules every folder walk of Tessarine keeps, in the window (folder scan, folder drops) and in
// tessarine-split: a real folder (device and inode) is entered at most once per walk, whatever number of
// paths lead to it, and the kernel's virtual file systems (proc, sysfs, devtmpfs, cgroup and the like) are
// never entered. So a tree of links that fans out, or a link loop, ends, and a walk of "/" ends too, with
// memory that grows with the folders found, not with the paths through them.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>

namespace tessarine {

class FolderVisits {
public:
    // One walk. The table of mounted file systems is read once, here.
    FolderVisits();

    // A folder the walk starts from: it and every folder on its path count as reached, so a link from below
    // back up to any of them is not followed.
    void startAt(const QString& folder);

    // True, and the folder counts as reached from now on, when the path (links followed) is a folder that
    // this walk has not reached before and that lies on an ordinary file system. False for a folder reached
    // before, for one on a virtual file system, and for a path whose status cannot be read.
    bool reachFirst(const QString& folder);

    // True when the folder lies on one of the kernel's virtual file systems (see isVirtualType). False when
    // its status cannot be read.
    bool isOnVirtualFileSystem(const QString& folder);

    // File-system type names (as /proc/self/mountinfo gives them) that a walk does not enter: proc, sysfs,
    // devtmpfs, devpts, cgroup, cgroup2, debugfs, tracefs, securityfs, configfs, pstore, bpf, mqueue,
    // hugetlbfs, fusectl, efivarfs, binfmt_misc, autofs and a few more of the kind. tmpfs is an ordinary
    // file system.
    static bool isVirtualType(const QByteArray& type);

    // Device number (major:minor) -> file-system type, read from the text of /proc/self/mountinfo. Lines it
    // cannot read are passed over.
    static QHash<dev_t, QByteArray> typesFromMountInfo(const QByteArray& mountInfo);

private:
    struct FolderId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        size_t operator()(const FolderId& id) const noexcept;
    };

    bool isVirtualDevice(dev_t device, const QByteArray& nativePath);

    QHash<dev_t, QByteArray> m_mountTypes;
    std::unordered_map<dev_t, bool> m_virtualDevices;
    std::unordered_set<FolderId, FolderIdHash> m_reached;
};

} // namespace tessarine

#include "services/foldervisits.h"

#include <QFile>
#include <QList>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

namespace tessarine {

namespace {

// What /proc/self/mountinfo calls them. Entering these lists the kernel's own objects (files that are no
// files, links that lead back to "/", trees without end), or, for autofs, mounts network shares.
const char* const kVirtualTypes[] = {
    "proc",    "sysfs",      "devtmpfs", "devpts",  "cgroup",     "cgroup2",  "debugfs",
    "tracefs", "securityfs", "configfs", "pstore",  "bpf",        "mqueue",   "hugetlbfs",
    "fusectl", "efivarfs",   "binfmt_misc", "autofs", "selinuxfs", "smackfs", "nsfs",
    "rpc_pipefs", "nfsd",    "xenfs",
};

// The same file systems told by statfs, for when the mount table cannot be read. devtmpfs shares its
// number with tmpfs, which is an ordinary file system, so devtmpfs is not told apart here.
const unsigned long kVirtualMagics[] = {
    0x9fa0,     // proc
    0x62656572, // sysfs
    0x1cd1,     // devpts
    0x27e0eb,   // cgroup
    0x63677270, // cgroup2
    0x64626720, // debugfs
    0x74726163, // tracefs
    0x73636673, // securityfs
    0x62656570, // configfs
    0x6165676C, // pstore
    0xcafe4a11, // bpf
    0x19800202, // mqueue
    0x958458f6, // hugetlbfs
    0x65735543, // fusectl
    0xde5e81e4, // efivarfs
    0x42494e4d, // binfmt_misc
    0x0187,     // autofs
    0xf97cff8c, // selinuxfs
    0x43415d53, // smackfs
    0x6e736673, // nsfs
    0x67596969, // rpc_pipefs
};

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// The mount table as the kernel gives it; empty when it cannot be read.
QByteArray readMountInfo() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // A file of /proc tells no size: read until the end.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();
}

} // namespace

size_t FolderVisits::FolderIdHash::operator()(const FolderId& id) const noexcept {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.device) * 0x9e3779b97f4a7c15ULL ^
                                           static_cast<unsigned long long>(id.inode));
}

FolderVisits::FolderVisits() {
    m_mountTypes = typesFromMountInfo(readMountInfo());
}

bool FolderVisits::isVirtualType(const QByteArray& type) {
    for (const char* name : kVirtualTypes)
        if (type == name)
            return true;
    return false;
}

// Each line: mount id, parent id, major:minor, root, mount point, options, optional fields, "-", type, ...
QHash<dev_t, QByteArray> FolderVisits::typesFromMountInfo(const QByteArray& mountInfo) {
    QHash<dev_t, QByteArray> types;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7)
            continue;
        const QList<QByteArray> numbers = fields.at(2).split(':');
        if (numbers.size() != 2)
            continue;
        bool majorOk = false;
        bool minorOk = false;
        const unsigned major = numbers.at(0).toUInt(&majorOk);
        const unsigned minor = numbers.at(1).toUInt(&minorOk);
        const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (!majorOk || !minorOk || dash < 0 || dash + 1 >= fields.size())
            continue;
        // One device may be mounted at several places (bind mounts); its type is the same each time.
        types.insert(makedev(major, minor), fields.at(dash + 1));
    }
    return types;
}

bool FolderVisits::isVirtualDevice(dev_t device, const QByteArray& nativePath) {
    const auto known = m_virtualDevices.find(device);
    if (known != m_virtualDevices.end())
        return known->second;
    bool isVirtual = false;
    const auto type = m_mountTypes.constFind(device);
    if (type != m_mountTypes.constEnd()) {
        isVirtual = isVirtualType(*type);
    } else {
        // Not in the table (it could not be read, or a file system such as a btrfs sub-volume shows other
        // device numbers than its mount): the file system's magic number tells most of them.
        struct statfs fs {};
        if (::statfs(nativePath.constData(), &fs) == 0)
            for (const unsigned long magic : kVirtualMagics)
                if (static_cast<unsigned long>(fs.f_type) == magic)
                    isVirtual = true;
    }
    m_virtualDevices.emplace(device, isVirtual);
    return isVirtual;
}

void FolderVisits::startAt(const QString& folder) {
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QList<QString> chain{QStringLiteral("/")};
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1); at > 0; at = path.indexOf(QLatin1Char('/'), at + 1))
        chain << path.left(at);
    chain << path;
    for (const QString& above : chain) {
        struct stat st {};
        if (::stat(nativePath(above).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            m_reached.insert({st.st_dev, st.st_ino});
    }
}

bool FolderVisits::reachFirst(const QString& folder) {
    const QByteArray native = nativePath(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const FolderId id{st.st_dev, st.st_ino};
    if (m_reached.find(id) != m_reached.end())
        return false;
    if (isVirtualDevice(st.st_dev, native))
        return false;
    m_reached.insert(id);
    return true;
}

bool FolderVisits::isOnVirtualFileSystem(const QString& folder) {
    const QByteArray native = nativePath(folder);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && isVirtualDevice(st.st_dev, native);
}

} // namespace tessarine

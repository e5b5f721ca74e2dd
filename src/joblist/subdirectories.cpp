#include "joblist/subdirectories.h"

#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/failure.h"
#include "services/fileops.h"
#include "services/foldervisits.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace tessarine {

namespace {

constexpr int kPathLimit = 260;
// Attribute words of folders the walk leaves alone: hidden + system + directory, and the same as a link.
constexpr int kHiddenSystemFolder = 22;
constexpr int kHiddenSystemFolderLink = 1046;

QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool isRootFolder(const QString& folder) {
    return withoutTrailingSeparator(folder) == QLatin1String("/");
}

// Hidden system folders (and links to them) are left alone; the root "/" never is, whatever its attributes.
bool isLeftAlone(const QString& folder, int attributes) {
    return !isRootFolder(folder) &&
           (attributes == kHiddenSystemFolder || attributes == kHiddenSystemFolderLink);
}

// A failure to read a folder, numbered as the scan tests it: 70 refused, 76 gone.
Failure folderFailure(int err, const QString& folder) {
    switch (err) {
    case EACCES:
    case EPERM:
        return Failure(FailureNumber::PermissionDenied, QStringLiteral("Permission denied"));
    case ENOENT:
    case ENOTDIR:
        return Failure(FailureNumber::PathNotFound, QStringLiteral("Path not found"));
    default:
        return Failure::fromErrno(err, folder);
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct SubFolderName {
    QString name;
    // False when the name's bytes are no valid UTF-8, so the name cannot be held as a text and used again.
    bool representable = true;
};

// The immediate sub-folders of a folder (links to folders included), sorted by name as the file listing is.
// Throws the folder's failure when it cannot be listed.
std::vector<SubFolderName> subFoldersOf(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(native.constData()));
    if (!dir)
        throw folderFailure(errno, folder);
    std::vector<SubFolderName> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw folderFailure(errno, folder);
            break;
        }
        const QByteArray raw(entry->d_name);
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            const QByteArray full = native.endsWith('/') ? native + raw : native + '/' + raw;
            isFolder = ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isFolder)
            continue;
        const QString name = QFile::decodeName(raw);
        found.push_back({name, QFile::encodeName(name) == raw});
    }
    std::sort(found.begin(), found.end(),
              [](const SubFolderName& a, const SubFolderName& b) { return a.name < b.name; });
    return found;
}

// One run of the enumeration over a starting list. Every real folder it finds is listed and entered once,
// by the first path that reaches it in level order, and none on the kernel's virtual file systems; so links
// that fan out or loop, and a walk of "/", end, with memory that grows with the folders found.
class SubDirectoryWalk {
public:
    SubDirectoryWalk(const QStringList& starting, Dialogs& dialogs);

    void getSubDirectories(QStringList& folders, bool recurse);

private:
    void walkFolder(const QString& folder, QStringList& found);

    Dialogs& m_dialogs;
    FolderVisits m_visits;
};

SubDirectoryWalk::SubDirectoryWalk(const QStringList& starting, Dialogs& dialogs) : m_dialogs(dialogs) {
    // A link back to a starting folder or to any folder above it is not followed.
    for (const QString& folder : starting)
        m_visits.startAt(folder);
}

// Steps 118 to 136: appends the acceptable sub-folders of one folder to `found`. Throws when the folder
// cannot be listed; what was appended before stays.
void SubDirectoryWalk::walkFolder(const QString& folder, QStringList& found) {
    const std::vector<SubFolderName> subFolders = subFoldersOf(folder);
    for (const SubFolderName& sub : subFolders) {
        QCoreApplication::processEvents();
        const QString& name = sub.name;
        if (name.size() >= kPathLimit)
            continue;
        // Unsafe characters include "?".
        if (!sub.representable || HasUnsafeCharacters(name))
            continue;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = folder + name;
        // A folder reached before (through another link, or a link back up the tree) or on a virtual file
        // system is neither listed nor entered.
        if (!m_visits.reachFirst(path))
            continue;
        found << path + QLatin1Char('/');
    }
}

void SubDirectoryWalk::getSubDirectories(QStringList& folders, bool recurse) {
    ErrorTrap trap(m_dialogs,
                   ErrorTrap::location(QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016"),
                                       QStringLiteral("CorwithTitle2021/08/31")));
    QStringList found;
    // Once the first folder has been entered, a failure no longer gets a report: it ends the work on the
    // folder at hand, and a folder that cannot be listed (70) or has vanished (76) leaves the list.
    bool secondTrap = false;

    const QStringList starting = folders;
    for (const QString& folder : starting) {
        // Runs one statement of this folder: under the second trap its failure ends the folder's work.
        auto statement = [&](int line, auto&& body) {
            if (secondTrap)
                body();
            else
                trap.step(line, body);
        };
        const std::optional<Failure> ended = trap.attempt(106, [&] {
            bool isFolder = false;
            statement(108, [&] { isFolder = IsFolder(folder); });
            if (!isFolder || folder.size() >= kPathLimit)
                return;
            int attributes = -1;
            bool haveFolder = false;
            bool isVirtual = false;
            statement(112, [&] {
                struct stat st {};
                if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
                    throw folderFailure(errno, folder);
                attributes = fileAttributes(withoutTrailingSeparator(folder));
                isVirtual = m_visits.isOnVirtualFileSystem(folder);
                haveFolder = true;
            });
            statement(114, [] { QCoreApplication::processEvents(); });
            // Without the folder the test fails, and a failed test lets the block run: the walk then meets
            // the failure again under the second trap. A starting folder on a virtual file system stays in the
            // list but is not entered.
            if (haveFolder && (isLeftAlone(folder, attributes) || isVirtual))
                return;
            secondTrap = true;
            walkFolder(folder, found);
        });
        if (ended && (ended->number() == FailureNumber::PermissionDenied ||
                      ended->number() == FailureNumber::PathNotFound)) {
            const qsizetype at = folders.indexOf(folder);
            if (at >= 0)
                folders.removeAt(at);
        }
    }

    if (recurse && !found.isEmpty())
        trap.step(150, [&] { getSubDirectories(found, true); });

    for (const QString& sub : found) {
        bool isFolder = false;
        trap.step(154, [&] { isFolder = IsFolder(sub); });
        if (!isFolder)
            continue;
        trap.step(156, [] { QCoreApplication::processEvents(); });
        bool keep = true;
        trap.step(158, [&] {
            keep = !isLeftAlone(sub, fileAttributes(withoutTrailingSeparator(sub)));
        });
        if (keep)
            trap.step(160, [&] { folders << sub; });
    }
}

} // namespace

bool HasUnsafeCharacters(const QString& name) {
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?')
            return true;
    }
    return false;
}

void GetSubDirectories2016(QStringList& folders, bool recurse, Dialogs& dialogs) {
    SubDirectoryWalk walk(folders, dialogs);
    walk.getSubDirectories(folders, recurse);
}

} // namespace tessarine

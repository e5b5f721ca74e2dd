#include "joblist/subdirectories.h"

#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/failure.h"
#include "services/fileops.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QVector>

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

// One folder on disk, whatever path leads to it.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
};
using FolderChain = QVector<FolderId>;

bool folderIdOf(const QString& path, FolderId& id) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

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

// One run of the enumeration over a starting list. It remembers, for every folder it lists, the folders on
// disk that lead to it, so that a link back up the tree is not followed.
class SubDirectoryWalk {
public:
    explicit SubDirectoryWalk(Dialogs& dialogs) : m_dialogs(dialogs) {}

    void getSubDirectories(QStringList& folders, bool recurse);

private:
    const FolderChain& chainOf(const QString& folder);
    void walkFolder(const QString& folder, QStringList& found);

    Dialogs& m_dialogs;
    QHash<QString, FolderChain> m_chains;
};

const FolderChain& SubDirectoryWalk::chainOf(const QString& folder) {
    auto it = m_chains.find(folder);
    if (it != m_chains.end())
        return *it;
    // A starting folder: every folder on its path counts as above it.
    FolderChain chain;
    const QString path = withoutTrailingSeparator(folder);
    FolderId id;
    if (folderIdOf(QStringLiteral("/"), id))
        chain << id;
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1); at > 0;
         at = path.indexOf(QLatin1Char('/'), at + 1))
        if (folderIdOf(path.left(at), id))
            chain << id;
    if (folderIdOf(path, id))
        chain << id;
    return *m_chains.insert(folder, chain);
}

// Steps 118 to 136: appends the acceptable sub-folders of one folder to `found`. Throws when the folder
// cannot be listed; what was appended before stays.
void SubDirectoryWalk::walkFolder(const QString& folder, QStringList& found) {
    const std::vector<SubFolderName> subFolders = subFoldersOf(folder);
    const FolderChain chain = chainOf(folder);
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
        FolderId id;
        const bool known = folderIdOf(path, id);
        if (known && chain.contains(id))
            continue; // a link to this folder or one above it: following it would never end
        const QString listed = path + QLatin1Char('/');
        found << listed;
        FolderChain subChain = chain;
        if (known)
            subChain << id;
        m_chains.insert(listed, subChain);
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
            statement(112, [&] {
                struct stat st {};
                if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
                    throw folderFailure(errno, folder);
                attributes = fileAttributes(withoutTrailingSeparator(folder));
                haveFolder = true;
            });
            statement(114, [] { QCoreApplication::processEvents(); });
            // Without the folder the test fails, and a failed test lets the block run: the walk then meets
            // the failure again under the second trap.
            if (haveFolder && isLeftAlone(folder, attributes))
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
    SubDirectoryWalk walk(dialogs);
    walk.getSubDirectories(folders, recurse);
}

} // namespace tessarine

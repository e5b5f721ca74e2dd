#include "engine/output/stagingfolders.h"

#include "engine/output/writestatus.h"
#include "services/exitcleanup.h"
#include "services/strandedfolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace tessarine {

namespace {

const QByteArray kPrefix = QByteArrayLiteral(".tessarine-tiles-");

// The output folders already cleared of stranded staging folders by this program: a run of many pictures into
// one folder looks through it once.
struct Swept {
    std::mutex mutex;
    std::set<QByteArray> folders;
};

Swept& swept()
{
    static Swept instance;
    return instance;
}

void removeStrandedOnce(const QByteArray& folder)
{
    Swept& s = swept();
    std::lock_guard lock(s.mutex);
    if (s.folders.insert(folder).second)
        StrandedFolders::removeStranded(folder, kPrefix);
}

} // namespace

StagingFolders::~StagingFolders()
{
    removeAll();
}

void StagingFolders::lookForStrandedAgain()
{
    Swept& s = swept();
    std::lock_guard lock(s.mutex);
    s.folders.clear();
}

int StagingFolders::folderFor(const QByteArray& folder, QByteArray& staging)
{
    std::lock_guard lock(m_mutex);
    for (const Made& made : m_folders) {
        if (made.output == folder) {
            staging = made.staging;
            return WriteStatus::Ok;
        }
    }
    removeStrandedOnce(folder);
    QByteArray templ = folder + kPrefix + "XXXXXX";
    // Made and registered in one step: an early end from another thread (a second picture's pulse) never finds
    // the folder made but not yet registered.
    FolderOwner owner;
    if (const int err = owner.makeAndClaim(templ))
        return writeStatusForErrno(err);
    staging = templ + '/';
    m_folders.push_back({folder, staging, std::move(owner)});
    return WriteStatus::Ok;
}

void StagingFolders::removeAll()
{
    std::lock_guard lock(m_mutex);
    for (const Made& made : m_folders) {
        const QByteArray path = made.staging.chopped(1);
        // Normally only the owner's mark is left by now: every tile is renamed into place or removed.
        ::rmdir((made.staging + FolderOwner::kMarkName).constData());
        if (::rmdir(path.constData()) != 0 && (errno == ENOTEMPTY || errno == EEXIST))
            QDir(QFile::decodeName(path)).removeRecursively();
        ExitCleanup::dropFolder(path);
    }
    m_folders.clear();
}

} // namespace tessarine

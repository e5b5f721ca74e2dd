#include "engine/output/stagingfolders.h"

#include "engine/output/writestatus.h"
#include "services/exitcleanup.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace tessarine {

StagingFolders::~StagingFolders()
{
    removeAll();
}

int StagingFolders::folderFor(const QByteArray& folder, QByteArray& staging)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [output, made] : m_folders) {
        if (output == folder) {
            staging = made;
            return WriteStatus::Ok;
        }
    }
    QByteArray templ = folder + ".tessarine-tiles-XXXXXX";
    // Made and registered in one step: an early end from another thread (a second picture's pulse) never finds
    // the folder made but not yet registered.
    if (!ExitCleanup::createFolder(templ))
        return writeStatusForErrno(errno);
    staging = templ + '/';
    m_folders.emplace_back(folder, staging);
    return WriteStatus::Ok;
}

void StagingFolders::removeAll()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [output, staging] : m_folders) {
        const QByteArray path = staging.chopped(1);
        // Normally empty by now: every tile is renamed into place or removed.
        if (::rmdir(path.constData()) != 0 && (errno == ENOTEMPTY || errno == EEXIST))
            QDir(QFile::decodeName(path)).removeRecursively();
        ExitCleanup::dropFolder(path);
    }
    m_folders.clear();
}

} // namespace tessarine

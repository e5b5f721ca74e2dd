#pragma once
// A private temporary folder (mkdtemp: a fresh name from a template ending in XXXXXX, readable by its owner only)
// that is removed with everything in it when the object goes, and that the exit clean-up knows for all of its
// life: it is made and registered in one step, so an early end on another thread comes either before the folder
// exists or after it is registered, and removes it then. The folder carries its owner (see FolderOwner) from
// just after it is made until the object goes, so a folder stranded by a program killed outright is found and
// removed by a later one (see StrandedFolders), and a live one never is.

#include "services/folderowner.h"

#include <QString>

namespace tessarine {

class TemporaryFolder {
public:
    // nameTemplate: a native path whose last component ends in "XXXXXX".
    explicit TemporaryFolder(const QString& nameTemplate);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // False when the folder could not be made; errorString() then says why.
    bool isValid() const { return !m_path.isEmpty(); }
    QString errorString() const { return m_error; }
    // The folder's path, "" when it is not valid.
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
    QString m_error;
    FolderOwner m_owner;
};

} // namespace tessarine

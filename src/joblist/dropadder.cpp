#include "joblist/dropadder.h"

#include "joblist/folderfiles.h"
#include "joblist/joblistview.h"
#include "joblist/subdirectories.h"
#include "services/errortrap.h"
#include "services/fileops.h"

namespace tessarine {

DropAdder::DropAdder(JobListView& list, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_list(list), m_dialogs(dialogs) {}

void DropAdder::ListView1_OLEDragDrop(const QStringList& paths) {
    // The drop has no report of its own; a failure that was not foreseen is still shown, under the name of
    // this handler, rather than lost.
    ErrorTrap trap(m_dialogs,
                   ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("ListView1_OLEDragDrop")));
    for (const QString& path : paths) {
        const bool isFolder = FileExists(path) && (fileAttributes(path) & FileAttribute::Directory) != 0;
        if (!isFolder) {
            m_list.appendEntry(path);
            continue;
        }
        QStringList folders{FolderWithSeparator(path)};
        GetSubDirectories2016(folders, true, m_dialogs);
        AddFilesOfFolders(m_list, folders, QStringLiteral("*.*"), trap);
    }
}

} // namespace tessarine

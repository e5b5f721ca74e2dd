/*
 * Holds the file loop shared by the folder scan and by folder drops. Each listed folder loses its
 * trailing separator, its names matching the pattern are listed, and every usable file is appended
 * through the caller's trap.
 */
#include "joblist/folderfiles.h"

#include "joblist/joblistview.h"
#include "services/errortrap.h"
#include "services/fileops.h"
#include "services/pathhelpers.h"

namespace tessarine {

namespace {

// Hidden regular files: left out of every folder-wide adding.
constexpr int kHiddenFile = FileAttribute::Hidden | FileAttribute::Archive;

} // namespace

QString FolderWithSeparator(const QString& folder) {
    return folder.endsWith(kSeparator) ? folder : folder + kSeparator;
}

void AddFilesOfFolders(JobListView& list, const QStringList& folders, const QString& pattern,
                       ErrorTrap& trap) {
    for (const QString& listed : folders) {
        QString folder = listed;
        // Removes the single trailing separator that FolderWithSeparator guaranteed; it is put
        // back when each path is built.
        trap.step(118, [&] { folder.chop(1); });
        QStringList names;
        trap.step(120, [&] { names = ListFilesInFolder(folder, pattern); });
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('~')))
                continue;
            QString path;
            trap.step(126, [&] { path = folder + kSeparator + name; });
            trap.step(128, [&] {
                if (CheckFileExists(path) && fileAttributes(path) != kHiddenFile)
                    list.appendEntry(CollapseBackslashes(path));
            });
        }
    }
}

} // namespace tessarine

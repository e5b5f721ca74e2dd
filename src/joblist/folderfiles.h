#pragma once
// The file loop shared by the folder scan and by drops of folders.

#include <QString>
#include <QStringList>

namespace tessarine {

class ErrorTrap;
class JobListView;

// The folder as the walk and the file loop list it: ending in its separator.
QString FolderWithSeparator(const QString& folder);

// Appends, folder by folder in list order, every file whose name matches the pattern: names beginning with
// "~" are skipped, and so are files that cannot be opened and files whose attribute word is exactly 34
// (hidden regular files). Each folder of the list ends in "/"; each entry is the folder and the name with
// doubled separators collapsed. The numbered statements (116 to 130) run through the caller's trap.
void AddFilesOfFolders(JobListView& list, const QStringList& folders, const QString& pattern,
                       ErrorTrap& trap);

} // namespace tessarine

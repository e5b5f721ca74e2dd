#pragma once
// The folder enumeration of the AddFolder module, shared by the folder scan and by drops of folders.

#include <QString>
#include <QStringList>

namespace tessarine {

class Dialogs;

// True when the folder name holds a character the scan refuses to enter: a control character (code below
// 32), a code from 127 to 159, or "?" (63). Every other character of a UTF-8 name is representable here.
bool HasUnsafeCharacters(const QString& name);

// Appends to `folders` (paths ending in "/") every sub-folder below them, level by level: first all
// sub-folders of the listed folders, then theirs, and so on; within a level in the order of the parents,
// then by name. Folders whose listing is refused (failure 70) or that vanished (76) are removed from
// `folders`. Not entered, and not returned: folders with the attribute word 22 or 1046 (unless they are the
// root "/"), names of 260 characters or more, names with unsafe characters, "?" names, "." and "..", names
// that are not valid UTF-8, folders on the kernel's virtual file systems (FolderVisits), and a folder that
// this walk has reached before: every real folder is listed and entered once, by the first path that reaches
// it in level order, and a link back to a starting folder or above it is not followed, so link loops and
// fan-outs end. A starting folder on a virtual file system stays in the list but is not entered. A folder
// whose path (with its trailing "/") is 260 characters or more is returned, so its own files are listed, but
// its sub-folders are not looked for.
// Yields to the event loop once per folder examined and once per sub-folder read. Unexpected failures
// outside the walk of one folder are reported with the location
// "in CorwithTitle2021/08/31.AddFolder.GetSubDirectories2016 " and the walk goes on.
void GetSubDirectories2016(QStringList& folders, bool recurse, Dialogs& dialogs);

} // namespace tessarine

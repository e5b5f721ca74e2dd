#pragma once
// The pictures named on tessarine-split's command line.

#include <QString>
#include <QStringList>

namespace tessarine {

// Absolute paths of the pictures: a file path as it is; a folder gives every .jpg and .jpeg file below it (any
// case), level by level: the folder's own files in name order, then those of its sub-folders, then theirs.
// Paths that name nothing go to missing.
QStringList CollectPictures(const QStringList& paths, QStringList& missing);

} // namespace tessarine

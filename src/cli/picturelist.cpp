#include "cli/picturelist.h"

#include "services/foldervisits.h"

#include <QDir>
#include <QFileInfo>
#include <QQueue>

namespace tessarine {

namespace {

bool isJpegName(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

// The folder's pictures, then those of its sub-folders, then theirs. The walk keeps the rules of every
// folder walk of Tessarine: each real folder is entered once, by the first path that reaches it in this
// order, links back up the tree are not followed, and the kernel's virtual file systems are not entered.
void addFolder(const QString& root, QStringList& pictures)
{
    FolderVisits visits;
    visits.startAt(root);
    // A chosen folder on a virtual file system gives its own pictures (if any) but is not walked.
    const bool walk = !visits.isOnVirtualFileSystem(root);
    QQueue<QString> level;
    level.enqueue(root);
    while (!level.isEmpty()) {
        const QString folder = level.dequeue();
        QDir dir(folder);
        const QFileInfoList files =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable, QDir::Name);
        for (const QFileInfo& f : files)
            if (isJpegName(f.fileName()))
                pictures << f.absoluteFilePath();
        if (!walk)
            break;
        const QFileInfoList subfolders =
            dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& d : subfolders)
            if (visits.reachFirst(d.absoluteFilePath()))
                level.enqueue(d.absoluteFilePath());
    }
}

} // namespace

QStringList CollectPictures(const QStringList& paths, QStringList& missing)
{
    QStringList pictures;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            addFolder(info.absoluteFilePath(), pictures);
        else if (info.exists())
            pictures << info.absoluteFilePath();
        else
            missing << path;
    }
    return pictures;
}

} // namespace tessarine

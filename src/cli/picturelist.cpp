#include "cli/picturelist.h"

#include <QDir>
#include <QFileInfo>
#include <QQueue>
#include <QSet>

namespace tessarine {

namespace {

bool isJpegName(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

void addFolder(const QString& root, QStringList& pictures)
{
    QQueue<QString> level;
    QSet<QString> seen; // folders reached twice through links are scanned once
    level.enqueue(root);
    while (!level.isEmpty()) {
        const QString folder = level.dequeue();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen.insert(canonical);
        QDir dir(folder);
        const QFileInfoList files =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable, QDir::Name);
        for (const QFileInfo& f : files)
            if (isJpegName(f.fileName()))
                pictures << f.absoluteFilePath();
        const QFileInfoList subfolders =
            dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& d : subfolders)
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

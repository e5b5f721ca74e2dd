#pragma once
// Builds real folder trees for the scan and drop tests: folders, small files and symbolic links below one
// root.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace tessarine {

class FolderTree {
public:
    explicit FolderTree(const QString& root) : m_root(root) {}

    const QString& root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    // Creates the file (and its folders) with a little content; returns its full path.
    QString file(const QString& relative) const {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        return full;
    }
    QString folder(const QString& relative) const {
        const QString full = path(relative);
        QDir().mkpath(full);
        return full;
    }
    // A symbolic link at `relative` pointing to `target` (taken as given).
    QString link(const QString& relative, const QString& target) const {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile::link(target, full);
        return full;
    }

private:
    QString m_root;
};

} // namespace tessarine

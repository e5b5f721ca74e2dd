#pragma once
// Builds real folder trees for the scan and drop tests: folders, small files and symbolic links below one
// root.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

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

    // A fan-out of links: real folders `relative`/f00 to f<levels>, each holding the file "levelNN.jpg" and two
    // links "a" and "b" to the next folder, so 2^levels paths lead through levels + 1 real folders. Returns the
    // folder paths (ending in "/") that a walk from f00 reaching every real folder once by its first path in
    // level order gives: f00/, f00/a/, f00/a/a/ and so on.
    QStringList linkFanOut(const QString& relative, int levels) const {
        const auto name = [](int level) { return QStringLiteral("f%1").arg(level, 2, 10, QLatin1Char('0')); };
        QStringList walk;
        QString through = path(relative + QLatin1Char('/') + name(0)) + QLatin1Char('/');
        for (int level = 0; level <= levels; ++level) {
            const QString real = relative + QLatin1Char('/') + name(level);
            file(real + QLatin1Char('/') + fanOutFileName(level));
            if (level < levels) {
                link(real + QStringLiteral("/a"), QStringLiteral("../") + name(level + 1));
                link(real + QStringLiteral("/b"), QStringLiteral("../") + name(level + 1));
            }
            walk << through;
            through += QStringLiteral("a/");
        }
        return walk;
    }

    // The files of a fan-out in the order a walk from f00 meets them: each folder of `walk` with its file.
    static QStringList linkFanOutFiles(const QStringList& walk) {
        QStringList files;
        for (qsizetype level = 0; level < walk.size(); ++level)
            files << walk.at(level) + fanOutFileName(int(level));
        return files;
    }

private:
    static QString fanOutFileName(int level) {
        return QStringLiteral("level%1.jpg").arg(level, 2, 10, QLatin1Char('0'));
    }

    QString m_root;
};

} // namespace tessarine

/*
 * Makes a uniquely named folder with mkdtemp and removes it with everything in it when the object
 * is destroyed. Files and subfolders are placed in it by joining names onto its path. Failing to
 * make the folder or to write a file aborts the process. The static helpers list a folder's
 * entries or empty it without removing the folder itself.
 */
#include "scratchfolder.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tessarine::fuzz {

namespace {

QString scratchRoot()
{
    // TMPDIR is used only when it is non-empty. /dev/shm is used only when it is writable.
    const QByteArray tmp = qgetenv("TMPDIR");
    if (!tmp.isEmpty())
        return QString::fromLocal8Bit(tmp);
    if (::access("/dev/shm", W_OK) == 0)
        return QStringLiteral("/dev/shm");
    return QStringLiteral("/tmp");
}

} // namespace

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the XXXXXX in the writable buffer itself, so afterwards pattern holds the
    // path of the folder it made.
    QByteArray pattern = (scratchRoot() + QStringLiteral("/tessarine-fuzz-XXXXXX")).toLocal8Bit();
    if (!::mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a scratch folder");
        std::abort();
    }
    m_path = QString::fromLocal8Bit(pattern);
}

ScratchFolder::~ScratchFolder()
{
    QDir(m_path).removeRecursively();
}

QString ScratchFolder::subfolder(const QString& name) const
{
    const QString path = m_path + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

QString ScratchFolder::file(const QString& name, const unsigned char* data, std::size_t size) const
{
    const QString path = m_path + QLatin1Char('/') + name;
    QFile file(path);
    // A short write counts as a failure, the same as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QStringList ScratchFolder::entries(const QString& folder)
{
    // NoDotAndDotDot drops "." and "..", while Hidden and System keep dot files and entries such
    // as FIFOs and sockets.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void ScratchFolder::empty(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : entries(folder)) {
        const QString path = dir.filePath(name);
        // A link to a folder is removed as a link, so the contents of the folder it points to are
        // left alone.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

} // namespace tessarine::fuzz

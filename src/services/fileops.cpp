#include "services/fileops.h"

#include "services/failure.h"
#include "services/pathhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

int attributesFromStat(const struct stat& st, const QString& path)
{
    int attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FileAttribute::Directory;
    else if (S_ISREG(st.st_mode))
        attributes |= FileAttribute::Archive;
    else
        attributes |= FileAttribute::System;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = GetFileName(trimmed);
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        attributes |= FileAttribute::Hidden;
    if (::access(nativePath(path).constData(), W_OK) != 0)
        attributes |= FileAttribute::ReadOnly;
    return attributes;
}

// The desktop's wildcards: "*" any run of characters, "?" one character, nothing else special (a "[" in a
// name is just a "["). "*.*" matches every name, also one without a dot, as the desktop convention has it.
// Names match whatever their case, as the pictures' extensions are written either way.
QRegularExpression wildcardMatcher(const QString& pattern)
{
    if (pattern == QLatin1String("*.*"))
        return QRegularExpression(QStringLiteral("^.*$"), QRegularExpression::DotMatchesEverythingOption);
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// A descriptor open for reading on the path when it is a regular file; -1 otherwise. What the path is gets
// looked at before the open: opening a pipe waits for a writer, opening a device may make it act.
// O_NONBLOCK keeps the open from waiting should a pipe take the file's place in between, and the descriptor
// is checked again.
int openRegularFile(const QString& path)
{
    if (!IsRegularFile(path))
        return -1;
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int fileAttributes(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray native = nativePath(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0)
        return -1;
    if (!S_ISLNK(link.st_mode))
        return attributesFromStat(link, path);
    struct stat target {};
    if (::stat(native.constData(), &target) != 0)
        return FileAttribute::ReparsePoint | FileAttribute::System; // a dangling link
    return attributesFromStat(target, path) | FileAttribute::ReparsePoint;
}

bool FileExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path)
{
    const int attributes = fileAttributes(path);
    return attributes >= 0 && (attributes & FileAttribute::Directory) != 0;
}

bool CheckFileExists(const QString& path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsRegularFile(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OpenRegularFile(QFile& file, const QString& path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    // A regular file never makes a read wait: the flag that guarded the open is of no further use.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

FileHandle OpenRegularStream(const QString& path)
{
    errno = 0;
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0)
        return nullptr;
    if (!S_ISREG(st.st_mode)) {
        errno = 0;
        return nullptr;
    }
    const int fd = openRegularFile(path); // errno tells why when it cannot be opened
    if (fd < 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FileHandle file(::fdopen(fd, "rb"));
    if (!file)
        ::close(fd);
    return file;
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern)
{
    QString dirPath = folder;
    if (!dirPath.endsWith(QLatin1Char('/')))
        dirPath += QLatin1Char('/');
    const QRegularExpression matcher = wildcardMatcher(pattern);
    QDir dir(dirPath);
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList kept;
    for (const QString& name : names) {
        if (matcher.match(name).hasMatch() && CheckFileExists(dirPath + name))
            kept << name;
    }
    return kept;
}

void SafeDeleteFile(const QString& path)
{
    QCoreApplication::processEvents();
    if (path.isEmpty())
        return;
    // unlink needs no write permission on the file itself, so read-only files go too.
    ::unlink(nativePath(path).constData());
}

void WriteBytesIfMissing(const QByteArray& bytes, const QString& path)
{
    QCoreApplication::processEvents();
    if (FileExists(path))
        return;
    QFile file(path);
    // NewOnly: a file that appeared meanwhile (or a dangling link) is never written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Failure(FailureNumber::PermissionDenied, QStringLiteral("Cannot create ") + path + QStringLiteral(": ") +
                                                           file.errorString());
    // The data must really be on disk before we say so: a full disk shows only when the buffer is flushed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.remove();
        throw Failure(FailureNumber::PermissionDenied, QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                                           reason);
    }
}

QString GetDesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    return desktop.endsWith(QLatin1Char('/')) ? desktop : desktop + QLatin1Char('/');
}

} // namespace tessarine

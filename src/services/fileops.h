#pragma once
// File-system helpers. FileExists, IsFolder, CheckFileExists and SafeDeleteFile never throw: they turn every
// failure into their result. The others throw Failure.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace tessarine {

// Attribute bits made from a file's status (see fileAttributes).
namespace FileAttribute {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
constexpr int Archive = 32;
constexpr int ReparsePoint = 1024;
} // namespace FileAttribute

// The attribute word of a path: 16 directory, 2 hidden (name begins with "."), 1 read-only (the user cannot
// write it), 32 every regular file, 1024 symbolic link, 4 sockets, devices and pipes. -1 when the path
// cannot be examined. A link is examined as its target, with 1024 added.
int fileAttributes(const QString& path);

// True when the path's modification time can be read.
bool FileExists(const QString& path);
// True when the path is a folder (a link to a folder counts).
bool IsFolder(const QString& path);
// True exactly when the path names an existing regular file that can be opened for reading (not a folder,
// pipe, socket or device). Looks before it opens, so a pipe, socket or device is never opened. Never waits.
bool CheckFileExists(const QString& path);
// True when the path (links followed) is a regular file. Opens nothing.
bool IsRegularFile(const QString& path);
// Opens the path for reading into `file` only when it is a regular file (links followed), and tells whether it
// did. What the path is gets looked at first, so a pipe (whose open would wait for a writer), a socket or a
// device (which may act when opened) is never opened; one put in the file's place meanwhile is refused
// without waiting.
bool OpenRegularFile(QFile& file, const QString& path);
// The one deleter of C streams (libjpeg reads and writes them).
struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
// OpenRegularFile as a C stream for reading: null when the path is not a regular file that can be opened, with
// errno telling why (0 when the path exists but is no regular file: a pipe, socket, device or folder). Never
// opens anything but a regular file, never waits.
FileHandle OpenRegularStream(const QString& path);
// Names of the folder's files (not folders) that match the wildcard pattern ("*", "?", any case; "*.*" matches
// every name) and pass CheckFileExists, hidden files included, in name order.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);
// Deletes the file, also a read-only one; never throws.
void SafeDeleteFile(const QString& path);
// Writes the bytes as a new file when no file of that name exists; an existing file is left untouched.
void WriteBytesIfMissing(const QByteArray& bytes, const QString& path);
// The user's desktop folder followed by "/". Throws Failure when it cannot be determined.
QString GetDesktopFolder();

} // namespace tessarine

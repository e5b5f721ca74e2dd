#include "platform/cursorfile.h"

#include "services/failure.h"
#include "services/fileops.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace tessarine {

namespace {

constexpr int kInvalidPicture = 481;
// A cursor of 256 x 256 pixels at 32 bits with its mask is about 270 KiB; anything far larger is no cursor.
constexpr qint64 kMaxCursorBytes = 1024 * 1024;
constexpr int kDirectoryBytes = 6;
constexpr int kEntryBytes = 16;

Failure invalidPicture(const QString& path) {
    return Failure(kInvalidPicture, QStringLiteral("Invalid picture: %1").arg(path));
}

quint16 word(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace

QCursor LoadCursorFile(const QString& path) {
    // Only a regular file is opened: a pipe of that name would keep start-up waiting for a writer for ever.
    QFile file;
    if (!OpenRegularFile(file, path))
        throw Failure(FailureNumber::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    const QByteArray bytes = file.read(kMaxCursorBytes + 1);
    if (bytes.size() > kMaxCursorBytes || bytes.size() < kDirectoryBytes + kEntryBytes)
        throw invalidPicture(path);

    // Directory: reserved 0, type 2 (cursor), count. First entry: width, height, colours, reserved,
    // hot spot x, hot spot y, size, offset.
    if (word(bytes, 0) != 0 || word(bytes, 2) != 2 || word(bytes, 4) < 1)
        throw invalidPicture(path);
    const int hotX = word(bytes, kDirectoryBytes + 4);
    const int hotY = word(bytes, kDirectoryBytes + 6);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "cur");
    const QImage image = reader.read();
    if (image.isNull())
        throw invalidPicture(path);
    if (hotX >= image.width() || hotY >= image.height())
        throw invalidPicture(path);
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

} // namespace tessarine

/*
 * Collects pictures in the order they are added and serialises them as one indented JSON document.
 * write() sends the document to standard output, or writes it under a per-process temporary name
 * in the target's folder and renames that over the target. Because the rename replaces the target
 * in one step, a reader sees either the old file or the complete new one.
 */
#include "engine/output/manifest.h"

#include "services/failure.h"
#include "services/filedescriptor.h"
#include "services/pathhelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine {

Manifest::Manifest(QString program, QString version) : m_program(std::move(program)), m_version(std::move(version))
{
}

void Manifest::add(Picture picture)
{
    m_pictures.append(std::move(picture));
}

QByteArray Manifest::toJson() const
{
    QJsonArray pictures;
    for (const Picture& p : m_pictures) {
        QJsonArray tiles;
        for (const Tile& t : p.tiles) {
            QJsonObject tile{{QStringLiteral("file"), t.file},
                             {QStringLiteral("number"), t.number},
                             {QStringLiteral("row"), t.row},
                             {QStringLiteral("col"), t.col},
                             {QStringLiteral("x"), t.rect.x()},
                             {QStringLiteral("y"), t.rect.y()},
                             {QStringLiteral("width"), t.rect.width()},
                             {QStringLiteral("height"), t.rect.height()}};
            // exact is written only when true, so an unverified tile carries neither key.
            if (t.exact)
                tile.insert(QStringLiteral("exact"), true);
            // JSON has no infinity, so an infinite PSNR (identical pixels) is written as null.
            if (t.psnrDb)
                tile.insert(QStringLiteral("psnr_db"), std::isfinite(*t.psnrDb) ? QJsonValue(*t.psnrDb)
                                                                                : QJsonValue(QJsonValue::Null));
            tiles.append(tile);
        }
        // A picture that is not ok is "stopped" when stopped is set and "failed" otherwise; only a
        // failed picture gets an error.
        QJsonObject picture{{QStringLiteral("path"), p.path},
                            {QStringLiteral("width"), p.width},
                            {QStringLiteral("height"), p.height},
                            {QStringLiteral("rows"), p.rows},
                            {QStringLiteral("cols"), p.cols},
                            {QStringLiteral("quality"), p.quality},
                            {QStringLiteral("status"), p.ok        ? QStringLiteral("ok")
                                                       : p.stopped ? QStringLiteral("stopped")
                                                                   : QStringLiteral("failed")}};
        // grid, overlap and partial are always written; tileWidth and tileHeight only when a tile
        // size is set.
        picture.insert(QStringLiteral("grid"), p.grid);
        if (!p.tileSize.isEmpty()) {
            picture.insert(QStringLiteral("tileWidth"), p.tileSize.width());
            picture.insert(QStringLiteral("tileHeight"), p.tileSize.height());
        }
        picture.insert(QStringLiteral("overlapX"), p.overlap.width());
        picture.insert(QStringLiteral("overlapY"), p.overlap.height());
        picture.insert(QStringLiteral("partial"), p.partial);
        if (!p.ok && !p.stopped)
            picture.insert(QStringLiteral("error"), p.error);
        picture.insert(QStringLiteral("tiles"), tiles);
        pictures.append(picture);
    }
    QJsonObject root{{QStringLiteral("program"), m_program},
                     {QStringLiteral("version"), m_version},
                     {QStringLiteral("pictures"), pictures}};
    if (m_dryRun)
        root.insert(QStringLiteral("dryRun"), true);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void Manifest::write(const QString& target) const
{
    const QByteArray json = toJson();
    if (target == QLatin1String("-")) {
        // A short write or a failed flush throws, so a truncated document on standard output does
        // not go unnoticed.
        if (std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout) != std::size_t(json.size()) ||
            std::fflush(stdout) != 0)
            throw Failure(FailureNumber::InvalidCall, QStringLiteral("Cannot write the manifest to standard output"));
        return;
    }
    // encodeName gives the native bytes the POSIX calls below take.
    const QByteArray finalPath = QFile::encodeName(target);
    // One name per process: a file of that name can only be left by an earlier program of the same number.
    const QByteArray temp = QFile::encodeName(GetFolderPath(QFileInfo(target).absoluteFilePath())) +
                            ".tessarine-manifest-" + QByteArray::number(::getpid());
    int fd = -1;
    // At most two tries: after the first EEXIST, a file left under this name by an earlier process
    // with the same id is unlinked and the open is tried once more.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        // O_EXCL with O_CREAT refuses any existing file or symbolic link under the name, so only a
        // file made here is written.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            ::unlink(temp.constData());
    }
    if (fd < 0)
        throw Failure::fromErrno(errno, QStringLiteral("Cannot write ") + target);
    // WriteAll returns an errno value, 0 on success, as its use below shows.
    int err = WriteAll(fd, json.constData(), std::size_t(json.size()));
    // A close error counts only when the write succeeded, so the first error is the one reported.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    // The rename happens only after a complete write; on any error the temporary file is removed,
    // so nothing is left beside the target.
    if (err == 0 && ::rename(temp.constData(), finalPath.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.constData());
        throw Failure::fromErrno(err, QStringLiteral("Cannot write ") + target);
    }
}

} // namespace tessarine

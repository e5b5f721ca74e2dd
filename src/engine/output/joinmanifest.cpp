#include "engine/output/joinmanifest.h"

#include "engine/base/cutfailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tessarine {

namespace {

CutFailure manifestFailure(const QString& line)
{
    return CutFailure(FailureNumber::InvalidCall, line, CutFailure::Cause::Request, line);
}

// The tile's file as the join opens it (see the header).
QString tileFile(const QString& file, const QString& manifestFolder)
{
    if (file.isEmpty() || QFileInfo(file).isAbsolute() || QFileInfo::exists(file))
        return file;
    const QString beside = QDir(manifestFolder).filePath(file);
    return QFileInfo::exists(beside) ? QDir::cleanPath(beside) : file;
}

bool readTile(const QJsonObject& object, const QString& manifestFolder, JoinManifest::Tile& tile)
{
    const QJsonValue file = object.value(QStringLiteral("file"));
    for (const char* key : {"x", "y", "width", "height"})
        if (!object.value(QLatin1String(key)).isDouble())
            return false;
    if (!file.isString())
        return false;
    tile.file = tileFile(file.toString(), manifestFolder);
    tile.number = qint64(object.value(QStringLiteral("number")).toDouble());
    tile.rect = QRect(object.value(QStringLiteral("x")).toInt(), object.value(QStringLiteral("y")).toInt(),
                      object.value(QStringLiteral("width")).toInt(), object.value(QStringLiteral("height")).toInt());
    return true;
}

bool readPicture(const QJsonObject& object, const QString& manifestFolder, JoinManifest::Picture& picture)
{
    if (!object.value(QStringLiteral("path")).isString() || !object.value(QStringLiteral("tiles")).isArray())
        return false;
    picture.path = object.value(QStringLiteral("path")).toString();
    picture.size = QSize(object.value(QStringLiteral("width")).toInt(), object.value(QStringLiteral("height")).toInt());
    const QJsonValue quality = object.value(QStringLiteral("quality"));
    picture.lossless = quality.toString() == QLatin1String("lossless");
    picture.quality = quality.isDouble() ? std::clamp(quality.toInt(), 1, 100) : 0;
    picture.status = object.value(QStringLiteral("status")).toString();
    picture.ok = picture.status == QLatin1String("ok");
    if (object.value(QStringLiteral("partial")).toString() == QLatin1String("pad"))
        picture.paddedTile = QSize(object.value(QStringLiteral("tileWidth")).toInt(),
                                   object.value(QStringLiteral("tileHeight")).toInt());
    for (const QJsonValue& value : object.value(QStringLiteral("tiles")).toArray()) {
        JoinManifest::Tile tile;
        if (!value.isObject() || !readTile(value.toObject(), manifestFolder, tile))
            return false;
        picture.tiles.append(tile);
    }
    std::stable_sort(picture.tiles.begin(), picture.tiles.end(),
                     [](const JoinManifest::Tile& a, const JoinManifest::Tile& b) { return a.number < b.number; });
    return true;
}

} // namespace

JoinManifest JoinManifest::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw manifestFailure(QStringLiteral("cannot read the manifest ") + path + QStringLiteral(": ") +
                              (QFileInfo::exists(path) ? file.errorString() : QStringLiteral("no such file")));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = document.object();
    const QString notOne = path + QStringLiteral(" is not a manifest of tessarine-split");
    if (!document.isObject() || !root.value(QStringLiteral("pictures")).isArray())
        throw manifestFailure(notOne);
    JoinManifest manifest;
    manifest.dryRun = root.value(QStringLiteral("dryRun")).toBool();
    const QString folder = QFileInfo(path).absolutePath();
    for (const QJsonValue& value : root.value(QStringLiteral("pictures")).toArray()) {
        Picture picture;
        if (!value.isObject() || !readPicture(value.toObject(), folder, picture))
            throw manifestFailure(notOne);
        manifest.pictures.append(picture);
    }
    return manifest;
}

} // namespace tessarine

/*
 * Parses a split manifest back into a JoinManifest: read() parses the JSON, readPicture checks
 * each picture, and readTile checks each tile, resolving its file and checking every number before
 * use. A structural mismatch (no path, no tiles array, no file string, or an entry that is not an
 * object) makes readPicture or readTile return false, and read() turns that into the generic "not
 * a manifest" failure. An out-of-range number throws a failure naming the picture or tile. Tiles
 * are checked against the picture, then stably sorted by number.
 */
#include "engine/output/joinmanifest.h"

#include "engine/base/cutfailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessarine {

namespace {

CutFailure manifestFailure(const QString& line)
{
    return CutFailure(FailureNumber::InvalidCall, line, CutFailure::Cause::Request, line);
}

// The tile's file as the join opens it (see the header).
QString tileFile(const QString& file, const QString& manifestFolder)
{
    // Empty, absolute and existing names are kept as given. Only a relative name that names
    // nothing from the current folder is tried beside the manifest, and it stays unchanged when
    // that fails too.
    if (file.isEmpty() || QFileInfo(file).isAbsolute() || QFileInfo::exists(file))
        return file;
    const QString beside = QDir(manifestFolder).filePath(file);
    // cleanPath folds the joined segments: folder "/m" with "tiles/../a.jpg" gives "/m/a.jpg".
    return QFileInfo::exists(beside) ? QDir::cleanPath(beside) : file;
}

// JPEG's largest side, in pixels (libjpeg's JPEG_MAX_DIMENSION): no joined picture can be larger.
constexpr int kMaxSide = 65500;

// The whole number under key, when it is one from low to high.
std::optional<int> wholeNumber(const QJsonObject& object, const char* key, int low, int high)
{
    const QJsonValue value = object.value(QLatin1String(key));
    const double number = value.toDouble();
    if (!value.isDouble() || !(number >= low && number <= high) || number != std::floor(number))
        return std::nullopt;
    // Within the checked range, the conversion to int is exact.
    return int(number);
}

// The size under two keys, when both are whole numbers from 1 to JPEG's largest side.
std::optional<QSize> sizeUnder(const QJsonObject& object, const char* widthKey, const char* heightKey)
{
    const auto width = wholeNumber(object, widthKey, 1, kMaxSide);
    const auto height = wholeNumber(object, heightKey, 1, kMaxSide);
    if (!width || !height)
        return std::nullopt;
    return QSize(*width, *height);
}

// A picture (or tile) of the manifest that fails one of its checks; `what` names it.
CutFailure numberFailure(const QString& manifest, const QString& what, const QString& problem)
{
    return manifestFailure(manifest + QStringLiteral(": ") + what + QLatin1Char(' ') + problem);
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// Reads a tile; throws for a tile whose numbers are not whole numbers of a rectangle within JPEG's sides.
bool readTile(const QJsonObject& object, const QString& manifest, JoinManifest::Tile& tile)
{
    const QJsonValue file = object.value(QStringLiteral("file"));
    // A tile without a string file is a structural mismatch; returning false makes read() reject
    // the whole manifest.
    if (!file.isString())
        return false;
    // No file's name holds a NUL character: the system would read the name only up to it.
    if (file.toString().contains(QChar(0)))
        throw manifestFailure(manifest + QStringLiteral(": a tile's file name holds a NUL character"));
    tile.file = tileFile(file.toString(), QFileInfo(manifest).absolutePath());
    const QString what = QStringLiteral("tile ") + tile.file;
    // The tile number orders the tiles only; any number a double holds exactly will do.
    const QJsonValue number = object.value(QStringLiteral("number"));
    // A missing number is allowed and reads as 0. Otherwise it must be a double of magnitude at
    // most 2^53, the range in which every whole number is exact.
    if (!number.isUndefined() && !(number.isDouble() && std::abs(number.toDouble()) <= 9007199254740992.0))
        throw numberFailure(manifest, what, QStringLiteral("has no valid number"));
    // The cast truncates toward zero, so 2.7 and 2 both become number 2 and keep their manifest
    // order under the stable sort.
    tile.number = qint64(number.toDouble());
    const auto x = wholeNumber(object, "x", 0, kMaxSide - 1);
    const auto y = wholeNumber(object, "y", 0, kMaxSide - 1);
    const auto size = sizeUnder(object, "width", "height");
    // The place is checked before the size, so a tile wrong in both reports its place.
    if (!x || !y)
        throw numberFailure(manifest, what, QStringLiteral("has no valid place (x and y must be whole numbers from 0 "
                                                           "to %1)")
                                                .arg(kMaxSide - 1));
    if (!size)
        throw numberFailure(manifest, what, QStringLiteral("has no valid size (width and height must be whole "
                                                           "numbers from 1 to %1)")
                                                .arg(kMaxSide));
    // Here x may reach 65499 and width 65500, so the rectangle may pass the picture's edge;
    // checkPicture rejects that.
    tile.rect = QRect(QPoint(*x, *y), *size);
    return true;
}

// Checks the numbers of a picture that lists tiles: its size within JPEG's sides, each rectangle inside it, and
// no rectangle larger than a padded grid's tile.
void checkPicture(const JoinManifest::Picture& picture, const QString& manifest)
{
    const QString what = QStringLiteral("picture ") + picture.path;
    const QRect whole(QPoint(0, 0), picture.size);
    for (const JoinManifest::Tile& tile : picture.tiles) {
        const QRect& r = tile.rect;
        // For example, a 200 x 200 tile at (500, 0) in a 600 x 400 picture reaches x 699 and
        // fails.
        if (!whole.contains(r))
            throw numberFailure(manifest, QStringLiteral("tile ") + tile.file,
                                QStringLiteral("lies outside the picture: %1 x %2 at (%3, %4) in %5")
                                    .arg(r.width())
                                    .arg(r.height())
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(sizeText(picture.size)));
        // Only padded pictures set paddedTile; an empty size skips this check.
        if (!picture.paddedTile.isEmpty() &&
            (r.width() > picture.paddedTile.width() || r.height() > picture.paddedTile.height()))
            throw numberFailure(manifest, QStringLiteral("tile ") + tile.file,
                                QStringLiteral("is %1, larger than the grid's padded tile (%2)")
                                    .arg(sizeText(r.size()), sizeText(picture.paddedTile)));
    }
}

bool readPicture(const QJsonObject& object, const QString& manifest, JoinManifest::Picture& picture)
{
    if (!object.value(QStringLiteral("path")).isString() || !object.value(QStringLiteral("tiles")).isArray())
        return false;
    picture.path = object.value(QStringLiteral("path")).toString();
    const QString what = QStringLiteral("picture ") + picture.path;
    const QJsonValue quality = object.value(QStringLiteral("quality"));
    // The string "lossless" sets lossless and leaves quality 0; a number is clamped to 1..100, so
    // 120 becomes 100 and 0 becomes 1.
    picture.lossless = quality.toString() == QLatin1String("lossless");
    picture.quality = quality.isDouble() ? std::clamp(quality.toInt(), 1, 100) : 0;
    picture.status = object.value(QStringLiteral("status")).toString();
    // Only the exact status "ok" marks the picture ok; "failed", "stopped" or a missing status
    // leave it false.
    picture.ok = picture.status == QLatin1String("ok");
    const QJsonArray tiles = object.value(QStringLiteral("tiles")).toArray();
    // A picture without tiles returns before any size is read, so its size stays invalid and no
    // number is checked.
    if (tiles.isEmpty())
        return true;
    const auto size = sizeUnder(object, "width", "height");
    if (!size)
        throw numberFailure(manifest, what, QStringLiteral("has no valid size (whole numbers from 1 to %1, JPEG's "
                                                           "largest side)")
                                                .arg(kMaxSide));
    picture.size = *size;
    // Only "pad" reads a padded tile size; any other value or none leaves paddedTile empty.
    if (object.value(QStringLiteral("partial")).toString() == QLatin1String("pad")) {
        const auto padded = sizeUnder(object, "tileWidth", "tileHeight");
        if (!padded)
            throw numberFailure(manifest, what, QStringLiteral("has no valid padded tile size (whole numbers from 1 "
                                                               "to %1)")
                                                    .arg(kMaxSide));
        picture.paddedTile = *padded;
    }
    for (const QJsonValue& value : tiles) {
        JoinManifest::Tile tile;
        // A tile that is not an object, or has no file string, fails the picture structurally.
        if (!value.isObject() || !readTile(value.toObject(), manifest, tile))
            return false;
        picture.tiles.append(tile);
    }
    checkPicture(picture, manifest);
    // The sort is stable, so tiles with equal numbers (all missing, say, and so 0) keep the
    // manifest's order.
    std::stable_sort(picture.tiles.begin(), picture.tiles.end(),
                     [](const JoinManifest::Tile& a, const JoinManifest::Tile& b) { return a.number < b.number; });
    return true;
}

} // namespace

JoinManifest JoinManifest::read(const QString& path)
{
    QFile file(path);
    // A missing file is reported as "no such file" rather than with Qt's error string.
    if (!file.open(QIODevice::ReadOnly))
        throw manifestFailure(QStringLiteral("cannot read the manifest ") + path + QStringLiteral(": ") +
                              (QFileInfo::exists(path) ? file.errorString() : QStringLiteral("no such file")));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A parse error or a non-object document yields an empty object here; the isObject check below
    // rejects both.
    const QJsonObject root = document.object();
    const QString notOne = path + QStringLiteral(" is not a manifest of tessarine-split");
    if (!document.isObject() || !root.value(QStringLiteral("pictures")).isArray())
        throw manifestFailure(notOne);
    JoinManifest manifest;
    // A missing dryRun reads as false.
    manifest.dryRun = root.value(QStringLiteral("dryRun")).toBool();
    for (const QJsonValue& value : root.value(QStringLiteral("pictures")).toArray()) {
        Picture picture;
        if (!value.isObject() || !readPicture(value.toObject(), path, picture))
            throw manifestFailure(notOne);
        manifest.pictures.append(picture);
    }
    return manifest;
}

} // namespace tessarine

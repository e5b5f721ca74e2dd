// libFuzzer target: one manifest and its tiles joined as `tessarine-join` joins them. The input is the manifest's
// JSON text, then each tile's bytes, each part after the separator "\n--\n"; the tiles are written as t1.jpg, t2.jpg
// ... into a scratch folder (the current folder while the join runs), so that the manifest names them so. The
// first picture the manifest lists as cut is joined, losslessly when its quality says "lossless". The promises
// checked:
// - the join writes its picture whole or leaves nothing in the output's folder (no file, no staging folder);
// - a joined picture is one libjpeg decodes without a warning, of the size of its tiles' rectangles, and every
//   tile in it is one libjpeg decodes without a warning;
// - losslessly, the joined picture's samples are its tiles' samples, component by component: each coding unit
//   those of the first tile in reading order that holds all of it (else the first that holds its first pixel).
// With FUZZ_JOIN_SAY set, each run says "joined" or "refused: <the join's line>". See README.md.

#include "fuzzcase.h"
#include "rawpicture.h"
#include "scratchfolder.h"

#include "engine/base/exiforientation.h"
#include "engine/base/cutfailure.h"
#include "engine/join/joinjob.h"
#include "engine/join/losslessjoiner.h"
#include "engine/join/pixeljoiner.h"
#include "engine/join/tilereader.h"
#include "engine/output/joinmanifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace tessarine;
using namespace tessarine::fuzz;

namespace {

constexpr char kSeparator[] = "\n--\n";
constexpr int kMaxTiles = 24;

// The input's parts: the manifest, then the tiles.
QList<QByteArray> partsOf(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = input.indexOf(kSeparator, from);
        parts << input.mid(from, at < 0 ? -1 : at - from);
        if (at < 0 || parts.size() > kMaxTiles)
            return parts;
        from = at + qsizetype(std::strlen(kSeparator));
    }
}

RawPicture decodeBytes(const QString& path, bool headerOnly)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return RawPicture::decode(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                              kMaxFuzzPixels, headerOnly);
}

// The stored rectangle of a displayed one in a picture shown at `shown` size.
QRect storedRect(int orientation, const QRect& rect, QSize shown)
{
    const QSize stored = OrientationSwapsAxes(orientation) ? shown.transposed() : shown;
    int ax = 0, ay = 0, bx = 0, by = 0;
    StoredPixelOf(orientation, rect.left(), rect.top(), stored.width(), stored.height(), ax, ay);
    StoredPixelOf(orientation, rect.right(), rect.bottom(), stored.width(), stored.height(), bx, by);
    return QRect(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by)));
}

// The current folder, changed for the object's life.
class InFolder {
public:
    explicit InFolder(const QString& folder) : m_before(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~InFolder() { QDir::setCurrent(m_before); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    QString m_before;
};

struct PlacedTile {
    QRect rect; // stored, from the joined picture's corner
    RawPicture samples;
};

// Every sample of the joined picture that a tile shows against that tile's, unit by unit.
void compareLossless(const RawPicture& joined, const std::vector<PlacedTile>& tiles)
{
    const bool alone = joined.planes.size() == 1;
    const int unitWidth = alone ? 8 : 8 * joined.maxH;
    const int unitHeight = alone ? 8 : 8 * joined.maxV;
    for (int top = 0; top < joined.height; top += unitHeight) {
        for (int left = 0; left < joined.width; left += unitWidth) {
            const QRect unit = QRect(left, top, unitWidth, unitHeight) & QRect(0, 0, joined.width, joined.height);
            int owner = -1;
            for (int t = 0; t < int(tiles.size()) && owner < 0; ++t)
                owner = tiles[t].rect.contains(unit) ? t : -1;
            for (int t = 0; t < int(tiles.size()) && owner < 0; ++t)
                owner = tiles[t].rect.contains(unit.topLeft()) ? t : -1;
            if (owner < 0)
                continue;
            const PlacedTile& tile = tiles[owner];
            for (std::size_t c = 0; c < joined.planes.size(); ++c) {
                const RawPicture::Plane& to = joined.planes[c];
                const RawPicture::Plane& from = tile.samples.planes[c];
                const int hs = alone ? 1 : to.h;
                const int vs = alone ? 1 : to.v;
                const int mh = alone ? 1 : joined.maxH;
                const int mv = alone ? 1 : joined.maxV;
                const int ox = tile.rect.x() * hs / mh;
                const int oy = tile.rect.y() * vs / mv;
                for (int y = unit.top() * vs / mv; y < (unit.top() + unitHeight) * vs / mv; ++y) {
                    for (int x = unit.left() * hs / mh; x < (unit.left() + unitWidth) * hs / mh; ++x) {
                        if (x >= to.width || y >= to.height || x - ox >= from.width || y - oy >= from.height)
                            continue;
                        if (to.at(x, y) != from.at(x - ox, y - oy))
                            broken(QStringLiteral("joined sample (%1, %2) of component %3 is not tile %4's")
                                       .arg(x)
                                       .arg(y)
                                       .arg(c)
                                       .arg(owner + 1));
                    }
                }
            }
        }
    }
}

// A joined picture: it decodes cleanly, every tile in it does, and losslessly its samples are the tiles'.
void checkJoined(const JoinJob& job, bool lossless)
{
    const RawPicture joined = decodeTile(job.output);
    int orientation = 1;
    std::vector<PlacedTile> tiles;
    QRect area;
    for (const JoinManifest::Tile& tile : job.tiles) {
        PlacedTile placed;
        placed.samples = decodeTile(tile.file);
        if (lossless && tiles.empty())
            orientation = TileReader(tile.file).header().orientation;
        placed.rect = lossless ? storedRect(orientation, tile.rect, job.pictureSize) : tile.rect;
        area |= placed.rect;
        tiles.push_back(std::move(placed));
    }
    if (joined.width != area.width() || joined.height != area.height())
        broken(QStringLiteral("the joined picture is %1 x %2, its tiles cover %3 x %4")
                   .arg(joined.width)
                   .arg(joined.height)
                   .arg(area.width())
                   .arg(area.height()));
    if (!lossless)
        return;
    for (PlacedTile& tile : tiles) {
        tile.rect.translate(-area.topLeft());
        if (tile.samples.planes.size() != joined.planes.size())
            broken(QStringLiteral("a tile of other components than the joined picture was joined"));
        for (std::size_t c = 0; c < joined.planes.size(); ++c)
            if (tile.samples.planes[c].h != joined.planes[c].h || tile.samples.planes[c].v != joined.planes[c].v)
                broken(QStringLiteral("a tile sampled unlike the joined picture was joined"));
    }
    compareLossless(joined, tiles);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> parts = partsOf(data, size);
    const ScratchFolder scratch;
    const InFolder inScratch(scratch.path());
    const QString manifestPath = scratch.file(QStringLiteral("m.json"),
                                              reinterpret_cast<const unsigned char*>(parts[0].constData()),
                                              std::size_t(parts[0].size()));
    for (int i = 1; i < int(parts.size()); ++i) {
        const QString tile = scratch.file(QStringLiteral("t%1.jpg").arg(i),
                                          reinterpret_cast<const unsigned char*>(parts[i].constData()),
                                          std::size_t(parts[i].size()));
        // Tiles that claim large sizes are left out, as the other targets leave out such pictures.
        if (decodeBytes(tile, true).outcome == RawPicture::Outcome::TooLarge)
            return 0;
    }
    const QString out = scratch.subfolder(QStringLiteral("out"));

    JoinJob job;
    job.output = out + QStringLiteral("/joined.jpg");
    bool lossless = false;
    bool joined = false;
    try {
        const JoinManifest manifest = JoinManifest::read(manifestPath);
        const auto picture = std::find_if(manifest.pictures.begin(), manifest.pictures.end(),
                                          [](const JoinManifest::Picture& p) { return p.ok; });
        if (picture != manifest.pictures.end() && !picture->tiles.isEmpty()) {
            job.picture = picture->path;
            job.pictureSize = picture->size;
            job.paddedTile = picture->paddedTile;
            job.tiles = picture->tiles;
            job.quality = picture->quality > 0 ? picture->quality : 85;
            lossless = picture->lossless;
            // A join larger than a few tiles' pictures is left out, as large tiles are.
            if (std::size_t(job.area().width()) * std::size_t(job.area().height()) <= 16 * kMaxFuzzPixels) {
                if (lossless)
                    LosslessJoiner(job).run();
                else
                    PixelJoiner(job).run();
                joined = true;
            }
        }
    } catch (const Failure& failure) {
        if (qEnvironmentVariableIsSet("FUZZ_JOIN_SAY"))
            std::fprintf(stderr, "refused: %s\n", qPrintable(failure.description()));
    }
    if (joined && qEnvironmentVariableIsSet("FUZZ_JOIN_SAY"))
        std::fprintf(stderr, "joined\n");
    checkAllOrNothing(out, joined ? QStringList{job.output} : QStringList{}, joined);
    if (joined)
        checkJoined(job, lossless);
    return 0;
}

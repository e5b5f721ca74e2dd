// libFuzzer target: one picture cut as `tessarine-split --lossless` cuts it, on a grid taken from the input's
// first bytes (see FuzzCase). The promises checked: the picture is cut whole or leaves nothing in its output
// folder (no tile, no folder); a picture that libjpeg cannot decode, or decodes with a warning about its data, is
// refused; every tile decodes with libjpeg without a warning, and its samples are exactly the source's samples
// of its rectangle, as libjpeg decodes the source. See README.md.

#include "fuzzcase.h"
#include "rawpicture.h"

#include "engine/base/cutfailure.h"
#include "engine/base/exiforientation.h"
#include "engine/base/padnumber.h"
#include "engine/lossless/losslesscutter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace tessarine;
using namespace tessarine::fuzz;

namespace {

// The stored rectangle of a displayed cell.
QRect storedRect(const LosslessCutter& cutter, const QRect& cell)
{
    const QSize stored = cutter.storedSize();
    int ax = 0, ay = 0, bx = 0, by = 0;
    StoredPixelOf(cutter.orientation(), cell.left(), cell.top(), stored.width(), stored.height(), ax, ay);
    StoredPixelOf(cutter.orientation(), cell.right(), cell.bottom(), stored.width(), stored.height(), bx, by);
    return QRect(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by)));
}

// Tile samples, component by component, against the source's at the tile's place.
void compare(const RawPicture& source, const RawPicture& tile, const QRect& rect, const QString& name)
{
    if (tile.width != rect.width() || tile.height != rect.height() || tile.planes.size() != source.planes.size())
        broken(QStringLiteral("tile %1 is not its rectangle's size, or has other components").arg(name));
    for (std::size_t c = 0; c < source.planes.size(); ++c) {
        const RawPicture::Plane& from = source.planes[c];
        const RawPicture::Plane& to = tile.planes[c];
        if (to.h != from.h || to.v != from.v)
            broken(QStringLiteral("tile %1 samples component %2 otherwise").arg(name).arg(c));
        const int ox = rect.x() * from.h / source.maxH;
        const int oy = rect.y() * from.v / source.maxV;
        if (ox + to.width > from.stride || std::size_t(oy + to.height) * std::size_t(from.stride) > from.samples.size())
            broken(QStringLiteral("tile %1 reaches past the source").arg(name));
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                if (to.at(x, y) != from.at(ox + x, oy + y))
                    broken(QStringLiteral("tile %1, component %2, sample (%3, %4) differs from the source's")
                               .arg(name)
                               .arg(c)
                               .arg(x)
                               .arg(y));
    }
}

void checkTile(const RawPicture& source, const QString& name, const QRect& rect)
{
    const RawPicture tile = decodeTile(name);
    compare(source, tile, rect, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzRun run(data, size);
    if (run.leftOut())
        return 0;
    const FuzzCase& input = run.input();
    const QString& picture = run.picture();
    const QString& out = run.tiles();

    LosslessCutter cutter;
    QList<QRect> cells;
    QStringList names;
    bool cut = false;
    try {
        cutter.open(picture);
        cells = cutter.grid(input.rows, input.cols);
        for (int k = 1; k <= int(cells.size()); ++k)
            names << TileFileName(out, QStringLiteral("tile"), k);
        cutter.writeTiles(cells, [&](int cell) { return names.value(cell); }, nullptr);
        cut = true;
    } catch (const CutFailure&) {
    }
    checkAllOrNothing(out, names, cut);
    if (!cut)
        return 0;
    const RawPicture source = RawPicture::decode(input.picture, input.size, kMaxFuzzPixels, false);
    if (source.outcome != RawPicture::Outcome::Decoded || source.warned)
        broken(QStringLiteral("cut, but libjpeg finds the source damaged: ") + QString::fromStdString(source.message));
    for (int k = 0; k < int(cells.size()); ++k)
        checkTile(source, names[k], storedRect(cutter, cells[k]));
    return 0;
}

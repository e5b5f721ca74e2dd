// libFuzzer target: one picture cut as `tessarine-split --quality 85` cuts it with the Fast Method (loaded and
// re-encoded into tiles), on a grid taken from the input's first bytes (see FuzzCase). (The quality the CLI reads
// from a source's tables by default is left out: it costs more than the cut of a seed, the same for every input.) The
// promises checked: the picture is cut whole or leaves nothing in its output folder (no tile, no folder), and
// every tile is a JPEG that libjpeg decodes without a warning, of its cell's size. See README.md.

#include "fuzzcase.h"
#include "rawpicture.h"

#include "engine/base/cutfailure.h"
#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "engine/reencode/reencodecutter.h"

#include <cstdint>

using namespace tessarine;
using namespace tessarine::fuzz;

namespace {

void checkTile(const QString& name, const QRect& cell)
{
    const RawPicture tile = decodeTile(name);
    if (tile.width != cell.width() || tile.height != cell.height())
        broken(QStringLiteral("tile %1 is %2 x %3, its cell %4 x %5")
                   .arg(name)
                   .arg(tile.width)
                   .arg(tile.height)
                   .arg(cell.width())
                   .arg(cell.height()));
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

    ReencodeCutter cutter;
    cutter.setRows(input.rows);
    cutter.setCols(input.cols);
    bool cut = false;
    QStringList names;
    if (LoadPictureInto(cutter, picture)) {
        const int quality = 85;
        for (int k = 1; k <= cutter.grid().count(); ++k)
            names << TileFileName(out, QStringLiteral("tile"), k);
        try {
            cutter.writeTiles([&](int cell) { return names.value(cell); }, quality, nullptr);
            cut = true;
        } catch (const CutFailure&) {
        }
    }
    checkAllOrNothing(out, names, cut);
    if (cut) {
        const TileGrid grid = cutter.grid();
        for (int k = 0; k < grid.count(); ++k)
            checkTile(names[k], grid.cell(k));
    }
    return 0;
}

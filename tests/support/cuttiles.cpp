/*
 * Drives a ReencodeCutter the way a split run does and records in a CutResult what the cutter
 * asked for: tile names, pulse calls and any CutFailure. The other helpers list what a folder
 * holds and build the tile names a test expects.
 */
#include "support/cuttiles.h"

#include "engine/reencode/reencodecutter.h"
#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "services/pathhelpers.h"

#include <QDir>

namespace tessarine::test {

CutResult cutPicture(const QString& picture, const QString& folder, int rows, int cols, int quality)
{
    CutResult result;
    ReencodeCutter cutter;
    cutter.setRows(rows);
    cutter.setCols(cols);
    result.loaded = LoadPictureInto(cutter, picture);
    // A picture that fails to load returns with no tile names and no failures.
    if (!result.loaded)
        return result;
    const QString base = BaseNameOf(picture);
    bool pulsed = false;
    try {
        cutter.writeTiles(
            [&](int cell) {
                // Cells count from 0, but tile numbers count from 1.
                const QString name = TileFileName(folder, base, cell + 1);
                result.tileNames << name;
                if (pulsed)
                    ++result.tilesAfterPulse;
                // The flag is cleared after every name, so tilesAfterPulse counts names asked for
                // right after a pulse. The sequence pulse, name, name counts 1.
                pulsed = false;
                return name;
            },
            quality,
            [&] {
                ++result.pulseCalls;
                pulsed = true;
            });
    } catch (const CutFailure& failure) {
        result.failures.append({failure.cell(), failure.description()});
        result.failureNumbers.append(failure.number());
    }
    return result;
}

QStringList filesIn(const QString& folder)
{
    // Only files are listed, so a stray subfolder does not show up here, unlike in entriesIn.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList tileNames(const QString& base, int first, int count)
{
    QStringList names;
    // For example, tileNames("a", 1, 2) gives a_0001.jpg and a_0002.jpg. The width is a minimum,
    // so tile 10000 has five digits.
    for (int k = first; k < first + count; ++k)
        names << base + QStringLiteral("_%1.jpg").arg(k, 4, 10, QLatin1Char('0'));
    return names;
}

} // namespace tessarine::test

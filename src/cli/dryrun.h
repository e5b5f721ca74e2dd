#pragma once
// A dry run of one picture: what its cut would be, worked out from its header and nothing written: its grid, its
// tiles' names and rectangles, the quality they would get and the existing files they would replace. PictureJob
// reads the picture as the cut would before it decodes anything (LoadPictureInto holds a JPEG by its header; the
// lossless cutter opens the file and reads its header) and words the failures; this works out the rest.

#include "cli/picturejob.h"

#include <QJsonValue>
#include <QList>
#include <QRect>

namespace tessarine {

class PictureHolder;

class DryRun {
public:
    // The cells of a picture held by its header, in tile order: the equal cells of the displayed picture (fast),
    // or the converter's cells of the displayed picture, as a real run measures its tiles (slow). Empty with
    // `refusal` set when the picture cannot be cut into the grid (smaller than it).
    static QList<QRect> cellsOf(const SplitArguments& arguments, const PictureHolder& picture, QString& refusal);
    // The quality the tiles would be written at, chosen as the cut chooses it.
    static QJsonValue qualityOf(const SplitArguments& arguments, const PictureHolder& picture);
    // Fills result as a cut would (entry with tiles, tile count, ok) and adds the picture's line to its notes:
    // the grid, the first and last tile and the existing files its tiles would replace.
    static void describe(const SplitArguments& arguments, const PicturePlan& plan, const QList<QRect>& cells,
                         PictureResult& result);
};

} // namespace tessarine

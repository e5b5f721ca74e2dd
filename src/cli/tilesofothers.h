#pragma once
// The files of a folder walk that are tiles of another picture of their own folder: what an earlier run with
// --beside (or any run into the pictures' folder) left there. Cutting them again would make tiles of tiles
// (IMG_0001_0001_0001.jpg), so a folder walk skips them unless --include-tiles is given.
//
// A file is such a tile when the run's name template gives that name to a tile of another picture of the same
// folder, in a grid of any size (see TileNameTemplate::namesTileOf): the tiles of an earlier cut into another
// grid are found too.

#include "engine/output/tilenametemplate.h"

#include <QStringList>

namespace tessarine {

class TilesOfOthers {
public:
    explicit TilesOfOthers(const TileNameTemplate& names) : m_names(names) {}

    // The pictures (absolute paths, as a folder walk found them) without those that are tiles of another of
    // them in the same folder, in their order; `skipped` grows by the number left out.
    QStringList withoutTiles(const QStringList& pictures, qsizetype& skipped) const;

private:
    // Marks in `tile` the pictures of one folder (indices into pictures) that are tiles of another of them.
    void markTiles(const QStringList& pictures, const QList<qsizetype>& folder, QList<bool>& tile) const;

    const TileNameTemplate& m_names;
};

} // namespace tessarine

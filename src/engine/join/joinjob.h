#pragma once
// One join: the tiles of one picture of a manifest and where the joined picture goes. The joined picture covers
// `area`, the smallest rectangle holding every tile's rectangle inside the picture; where tiles overlap, the one
// earlier in `tiles` gives the pixels.

#include "engine/output/joinmanifest.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace tessarine {

struct JoinJob {
    QString picture;                      // the picture's path, as the manifest names it
    QSize pictureSize;                    // displayed
    QList<JoinManifest::Tile> tiles;      // in reading order
    QSize paddedTile;                     // the tile files' size when they are padded; empty otherwise
    QString output;                       // the joined picture's path
    int quality = 85;                     // of a re-encoded join, 1..100
    std::function<void()> pulse;          // called between bands of the picture (it may end the program)

    // The union of the tiles' rectangles inside the picture (empty when there is none).
    QRect area() const
    {
        QRect united;
        for (const JoinManifest::Tile& tile : tiles)
            united |= tile.rect & QRect(QPoint(0, 0), pictureSize);
        return united;
    }
};

} // namespace tessarine

#pragma once
// A manifest of tessarine-split (written by Manifest, beside it) read back for a join: every picture with its
// displayed size, quality, status and tiles in reading order (by tile number), each tile with its file and its
// rectangle in the displayed picture. The grid fields newer manifests add are read when present: "partial" and
// "tileWidth" / "tileHeight" tell that the tile files are padded to that size (black beyond the picture, at the
// right and bottom), while the rectangle stays the part inside the picture.
//
// A tile's file is taken as the manifest gives it; a relative one that names no file from the current folder is
// looked for from the manifest's folder as well (a manifest moved with its tiles).

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace tessarine {

class JoinManifest {
public:
    struct Tile {
        QString file;
        qint64 number = 0;
        QRect rect; // in the displayed picture
    };
    struct Picture {
        QString path;
        QSize size;           // displayed
        bool lossless = false;
        int quality = 0;      // 1..100; 0 when the manifest gives no number
        bool ok = false;
        QString status;
        QSize paddedTile;     // the tile files' size when "partial" is "pad"; empty otherwise
        QList<Tile> tiles;    // in reading order
    };

    // Reads the manifest. Throws CutFailure (cause Request) with one line: "cannot read the manifest <path>: <why>",
    // "<path> is not a manifest of tessarine-split", or "<path>: picture|tile <name> <what is wrong>" for a picture
    // that lists tiles with a number out of range. Every number is checked before it is used: such a picture's
    // width and height are whole numbers from 1 to 65500 (JPEG's largest side), and so are tileWidth and
    // tileHeight when the tiles are padded; each tile's x and y are whole numbers from 0, its width and height from
    // 1, its rectangle lies inside the picture and, padded, is no larger than the padded tile. A tile number, used
    // only to order the tiles, is any number a double holds exactly (0 when missing).
    static JoinManifest read(const QString& path);

    bool dryRun = false;
    QList<Picture> pictures; // in the manifest's order
};

} // namespace tessarine

#pragma once
// The manifest of a run: one JSON document that lists, in the order of the input, every picture (its path,
// displayed size, grid, quality and status) and every tile written for it (file, number, band and column from 1,
// and its rectangle in the displayed picture):
//
//   {"program": "tessarine-split", "version": "0.1.0", "pictures": [
//     {"path": "beach.jpg", "width": 600, "height": 400, "rows": 2, "cols": 3, "quality": 92, "status": "ok",
//      "tiles": [{"file": "out/beach_0001.jpg", "number": 1, "row": 1, "col": 1,
//                 "x": 0, "y": 0, "width": 200, "height": 200}, ...]},
//     {"path": "bad.jpg", ..., "status": "failed", "error": "not a picture, or a damaged one", "tiles": []}]}
//
// Each picture also says how its grid was asked for: "grid" is "rows-cols" (rows x cols cells) or "size" (tiles of
// a fixed size, "tileWidth" x "tileHeight": the size cut, snapped to the block grid for lossless tiles);
// "overlapX" and "overlapY" are the columns and rows neighbouring tiles share (0 for none; snapped too); "partial"
// says what became of the pixels at the right and bottom that a whole step does not reach: "keep" (the edge tiles
// reach the picture's edges: fixed-size tiles kept narrower or shorter, and every lossless grid), "drop" (they lie
// in no tile: dropped fixed-size tiles, and a re-encoded rows-cols grid's leftover strips) or "pad" (fixed-size
// tiles padded with black to tileWidth x tileHeight; the tile's x, y, width and height are still the rectangle
// of the picture it holds). With --verify every tile has "exact": true (lossless: its pixels are the source's) or
// "psnr_db": its PSNR against the source's rectangle in dB (re-encoded; null when identical, an infinite PSNR).
//
// "quality" is a number, "lossless" for lossless tiles, or null when the picture failed before one was chosen.
// "status" is "ok", "failed" (with "error"), or "stopped": the run was ended by a stop signal before the picture
// was finished (no tile of it was kept). The manifest of a dry run says what would be cut, and has "dryRun": true
// beside "program" and "version".

#include <QJsonValue>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace tessarine {

class Manifest {
public:
    struct Tile {
        QString file;
        qint64 number = 0;
        int row = 0; // from 1
        int col = 0; // from 1
        QRect rect;  // in the displayed picture
        // --verify: "exact" for a lossless tile found identical; the PSNR of a re-encoded tile (infinite when
        // identical). Neither is written when the tile was not verified.
        bool exact = false;
        std::optional<double> psnrDb;
    };
    struct Picture {
        QString path;
        int width = 0; // displayed
        int height = 0;
        int rows = 0;
        int cols = 0;
        QString grid = QStringLiteral("rows-cols"); // or "size"
        QSize tileSize = QSize(0, 0);               // "size" grids
        QSize overlap = QSize(0, 0);
        QString partial = QStringLiteral("drop");   // "keep", "drop" or "pad"
        QJsonValue quality;
        bool ok = false;
        bool stopped = false; // not finished when the run was stopped (ok is false then)
        QString error;
        QList<Tile> tiles;
    };

    Manifest(QString program, QString version);

    // Pictures are listed in the order they are added.
    void add(Picture picture);
    // A dry run's manifest: the pictures and tiles that would be written.
    void setDryRun(bool dryRun) { m_dryRun = dryRun; }
    QByteArray toJson() const;

    // Writes the document to target: "-" is standard output; a file is written under a hidden temporary name
    // beside it (".tessarine-manifest-<process id>") and renamed when complete. Nothing is registered with the
    // exit clean-up, so it may be written in ExitCleanup's last step, and no staging folder is made. Throws
    // Failure when it cannot be written.
    void write(const QString& target) const;

private:
    QString m_program;
    QString m_version;
    QList<Picture> m_pictures;
    bool m_dryRun = false;
};

} // namespace tessarine

#pragma once
// The names of a picture's tiles, from a template such as "{base}_{n}" (the default, which gives exactly the
// window's names: holiday.2020.jpg cut 2 x 3 gives holiday_0001.jpg to holiday_0006.jpg). Placeholders:
//   {base}  the picture's file name up to its first dot      {stem}  the file name without its last extension
//   {n}     the tile number from 1, at least four digits      {row} {col}  the tile's band and column, from 1
//   {rows} {cols}  the grid's size
// ".jpg" is added unless the template already ends in ".jpg" or ".jpeg" (any case): "t{n}.JPEG" gives t0001.JPEG,
// "t{n}.png" gives t0001.png.jpg.

#include <QString>
#include <QStringList>

namespace tessarine {

class TileNameTemplate {
public:
    static QString defaultText() { return QStringLiteral("{base}_{n}"); }

    explicit TileNameTemplate(const QString& text = defaultText());

    // What is wrong with the template ("" when it is usable): empty, a "/", a leading "." (every tile a hidden
    // file), a control character (a newline, a tab), a "{" without its "}" (or a "}" alone), or an unknown
    // placeholder.
    const QString& error() const { return m_error; }
    // What is wrong with it for a rows x cols grid: two tiles of one picture would get the same name.
    QString gridError(int rows, int cols) const;

    // The file name (no folder) of tile `number` at band `row`, column `col` (all from 1) of a rows x cols grid.
    QString fileName(const QString& picturePath, qint64 number, int row, int col, int rows, int cols) const;
    // folder, "/", the file name, with doubled separators collapsed (as TileFileName).
    QString tilePath(const QString& folder, const QString& picturePath, qint64 number, int row, int col, int rows,
                     int cols) const;

    // Whether fileName (no folder) is a name this template gives a tile of the picture in a grid of any size: {n}
    // stands for four digits or more, {row} {col} {rows} {cols} for a whole number from 1. So the tiles of an
    // earlier cut into another grid count too.
    bool namesTileOf(const QString& fileName, const QString& picturePath) const;
    // The start that every tile name of the picture has: the template's text up to its first number ("" when it
    // starts with one). Pictures whose tiles a file could be are found by the starts of its name.
    QString fixedStart(const QString& picturePath) const;

private:
    enum class Part { Text, Base, Stem, Number, Row, Col, Rows, Cols };
    struct Piece {
        Part part;
        QString text;
    };
    // The text a piece stands for in the picture's names; "" for the numbers.
    QString textOf(const Piece& piece, const QString& picturePath) const;
    // Whether pieces from `piece` on (and the added extension) make up name from `at` on.
    bool matchesFrom(qsizetype piece, const QString& name, qsizetype at, const QString& picturePath) const;

    QList<Piece> m_pieces;
    QString m_error;
    bool m_hasExtension = false;
};

} // namespace tessarine

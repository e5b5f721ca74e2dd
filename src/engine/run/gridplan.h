#pragma once
// The grid a split would cut one picture into, with the options as they stand: where the cuts fall on the
// picture as it is displayed, which tile number and file each cell becomes, and which strips at the right and
// bottom no tile holds. Pure computation from the picture's size: nothing is read or written.
//
// The "Fast Method" cuts the displayed picture into rows x columns equal cells of whole pixels, as the cutter
// does (cell size width div columns by height div rows; the pixels left over belong to no tile), numbered from
// 0001 along the top band first. The "Slow Method" hands the picture to ImageMagick, which turns it as displayed
// ("-auto-orient") and cuts it with "-crop CxR@": the leftover pixels are spread over the cells (edges at the
// rounded multiples of width / columns), numbered from 0000 along the displayed top band first.
//
// Tile names come from TileFileName with the split run's base name and output folder (OutputFolderOf), so the
// names shown are the names the run writes.

#include "engine/base/tilegrid.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace tessarine {

class SplitHost;

class GridPlan {
public:
    struct Options {
        QString rowsText;   // txtRows and txtCols as typed
        QString colsText;
        bool fastMethod = true;
        bool slowMethod = false;
        QString outputFolder; // OutputFolder of the job
        // The command line's grid when it is more than rows x columns (fixed-size or overlapping tiles, Fast
        // Method only): the cells are then TileGrid::of(shape) and may overlap. The window leaves it plain.
        GridShape shape;
    };
    // The options of one job as the split run reads them from its host.
    static Options optionsOf(const SplitHost& host, const QString& jobPath);

    // displayedWidth x displayedHeight: the picture as the loader holds it, EXIF orientation applied.
    GridPlan(const QString& jobPath, int displayedWidth, int displayedHeight, const Options& options);

    // "" when the run would cut this picture with these options; otherwise the reason it would not (for a Rows
    // or Columns text, the run's own message).
    const QString& refusal() const { return m_refusal; }
    // The same reason without the picture's path around it, as the command line words it.
    const QString& refusalDetail() const { return m_refusalDetail; }
    bool isValid() const { return m_refusal.isEmpty(); }

    int pictureWidth() const { return m_width; }
    int pictureHeight() const { return m_height; }
    bool slowMethod() const { return m_slow; }

    // The cells on the displayed picture (none when refused): column c spans x from columnEdges()[c] up to
    // columnEdges()[c + 1] - 1, row r likewise in y.
    int rows() const { return int(m_rowEdges.size()) - 1; }
    int columns() const { return int(m_columnEdges.size()) - 1; }
    const QList<int>& columnEdges() const { return m_columnEdges; }
    const QList<int>& rowEdges() const { return m_rowEdges; }
    QRect cellRect(int row, int column) const;
    // The running number in the name of the cell's tile.
    qint64 tileNumber(int row, int column) const;
    // The column (row) holding pixel x (y), or -1 in a strip that no tile holds or outside the picture.
    int columnAt(int x) const;
    int rowAt(int y) const;

    qint64 tileCount() const { return qint64(rows()) * columns(); }
    qint64 firstNumber() const { return m_firstNumber; }
    qint64 lastNumber() const { return m_firstNumber + tileCount() - 1; }
    // The file of the tile with this number.
    QString tileName(qint64 number) const;

    // The strips at the right and at the bottom that no tile holds; empty when there is none. The right strip
    // runs the picture's full height, the bottom strip the width of the cells.
    QRect rightStrip() const;
    QRect bottomStrip() const;

    // The smallest and the largest cell (equal under the "Fast Method").
    QSize smallestCell() const;
    QSize largestCell() const;

private:
    void planFast(const Options& options);
    void planSlow(const Options& options);
    void refuse(const QString& reason, const QString& detail = QString());

    QString m_jobPath;
    int m_width = 0;
    int m_height = 0;
    bool m_slow = false;
    QString m_refusal;
    QString m_refusalDetail;
    QString m_outputFolder;
    QString m_baseName;
    QList<int> m_columnEdges;
    QList<int> m_rowEdges;
    QList<Span> m_columnSpans; // the cells of a grid shape's spans (they may overlap); empty for the edges' cells
    QList<Span> m_bandSpans;
    qint64 m_firstNumber = 1;
};

} // namespace tessarine

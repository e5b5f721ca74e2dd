#pragma once
// Where the tiles of a picture lie: the one place that works out cells. A grid is a list of column spans and a
// list of band spans on the displayed picture; tile k lies in band k div columns and column k mod columns, so
// tiles are numbered along the top band first. Nothing here reads or writes a file.

#include <QList>
#include <QRect>
#include <QSize>

namespace tessarine {

// One column (or band) of a grid: its first pixel and its length, along one axis.
struct Span {
    int start = 0;
    int length = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// How a displayed axis runs over the stored picture of an EXIF orientation: along the stored rows or columns,
// and whether a step along it goes back in the stored picture (its first pixels are a stored right or bottom
// edge).
struct AxisMap {
    bool fromStoredY = false;
    bool mirrored = false;
};

class TileGrid {
public:
    TileGrid() = default;
    TileGrid(QList<Span> columns, QList<Span> bands) : m_columns(std::move(columns)), m_bands(std::move(bands)) {}

    // rows x cols equal cells of whole pixels: (width div cols) x (height div rows), from the top-left corner. The
    // pixels left over at the right and bottom (fewer than one cell) lie in no tile. A cell may be empty (0 wide
    // or high) when the picture is smaller than the grid; isEmpty() then tells.
    static TileGrid equalCells(QSize picture, int rows, int cols);
    // A grid whose columns and bands run from one edge to the next: edges 0 = e0 < e1 < ... < en.
    static TileGrid fromEdges(const QList<int>& columnEdges, const QList<int>& bandEdges);
    // The edges 0 = p0 < p1 < ... < pn = length of one axis cut into `parts` on a grid of `block` pixels: each
    // inner edge is the block edge nearest to the equal division (counted from the far end when `mirrored`, a
    // block grid anchored there). Empty when two edges would meet.
    static QList<int> blockSnappedEdges(int length, int parts, int block, bool mirrored);

    int rows() const { return int(m_bands.size()); }
    int cols() const { return int(m_columns.size()); }
    int count() const { return rows() * cols(); }
    // True when there is no tile, or a tile has no pixels.
    bool isEmpty() const;
    const QList<Span>& columns() const { return m_columns; }
    const QList<Span>& bands() const { return m_bands; }
    // Tile k's rectangle, k from 0 in reading order.
    QRect cell(int k) const;
    QList<QRect> cells() const;

private:
    QList<Span> m_columns;
    QList<Span> m_bands;
};

// The stored-picture axis under the displayed x axis (horizontal) or y axis, for an orientation 1..8.
AxisMap DisplayedAxis(int orientation, bool horizontal);

} // namespace tessarine

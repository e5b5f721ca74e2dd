#pragma once
// Where the tiles of a picture lie: the one place that works out cells. A grid is a list of column spans and a
// list of band spans on the displayed picture; tile k lies in band k div columns and column k mod columns, so
// tiles are numbered along the top band first. Spans may overlap (neighbouring tiles that share pixels), and a
// grid of padded tiles gives every tile one size, its pixels beyond the picture black: its spans are the parts
// inside the picture. Nothing here reads or writes a file.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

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

// What is done with the last column (band) of a grid of fixed-size tiles when it would reach past the picture's
// edge: kept narrower (Keep), left out (Drop), or given the full size with black beyond the picture (Pad).
enum class PartialTiles { Keep, Drop, Pad };

// The grid a cut is asked for: rows x cols equal cells, or tiles of a fixed size stepping from the top-left
// corner; in either, neighbouring tiles may share `overlap` columns (across) and rows (down).
struct GridShape {
    int rows = 1;
    int cols = 1;
    QSize tile = QSize(0, 0); // fixed-size tiles when not empty; rows and cols are then not used
    QSize overlap = QSize(0, 0);
    PartialTiles partial = PartialTiles::Keep;

    bool sized() const { return tile.width() > 0 && tile.height() > 0; }
    // The plain rows x cols grid, cut as Tessarine always cut it.
    bool plain() const { return !sized() && overlap.isNull(); }
    friend bool operator==(const GridShape&, const GridShape&) = default;
};

class TileGrid {
public:
    // The most columns (or bands) a grid may have; a larger one is refused.
    static constexpr int kMaxSpans = 32767;

    TileGrid() = default;
    TileGrid(QList<Span> columns, QList<Span> bands) : m_columns(std::move(columns)), m_bands(std::move(bands)) {}

    // rows x cols equal cells of whole pixels: (width div cols) x (height div rows), from the top-left corner. The
    // pixels left over at the right and bottom (fewer than one cell) lie in no tile. A cell may be empty (0 wide
    // or high) when the picture is smaller than the grid; isEmpty() then tells.
    static TileGrid equalCells(QSize picture, int rows, int cols);
    // The grid of a shape on a picture of pixels (the re-encoding cutter's). rows x cols: equal cells of width
    // (width + (cols - 1) * overlap) div cols stepping by width - overlap (equalCells without overlap); what is
    // left at the right and bottom lies in no tile. Fixed size: a column starts at 0 and every step (size -
    // overlap) on while the one before ends inside the picture; the last one that reaches past the edge is cut
    // there (Keep, Pad) or left out (Drop). Empty (isEmpty()) when the picture is too small for the shape, an
    // overlap is as large as a tile, or there would be more than kMaxSpans columns or bands.
    static TileGrid of(const GridShape& shape, QSize picture);
    // The shape with its tile size and overlap each snapped to the nearest multiple of the block (halves up, at
    // least one block when not 0): what a lossless cut lays on a picture of that block grid.
    static GridShape snappedToBlocks(const GridShape& shape, QSize block);
    // The lossless grid of a shape (snapped first) on the displayed picture, whose stored block grid shows as
    // `block` pixels and is anchored as the EXIF orientation says: every tile starts on the block grid and ends
    // on it or at the picture's edge. rows x cols: tile i starts at the block edge nearest to i * (length -
    // overlap) / parts and reaches `overlap` past the next one's start; the last reaches the picture's edge, as
    // without overlap (blockSnappedEdges). Fixed size: as of(), the last tile of Keep reaching the edge. An axis
    // that runs against the stored block grid is laid from its far end (its partial tile is then the first).
    // Empty as of().
    static TileGrid onBlocks(const GridShape& shape, QSize picture, QSize block, int orientation);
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
    // Whether every tile is written at the full size of a padded grid (tileSize()), black beyond the picture.
    bool padded() const { return !m_paddedSize.isEmpty(); }
    // The size of tile k's file: its cell's, or the padded size.
    QSize tileSize(int k) const { return padded() ? m_paddedSize : cell(k).size(); }
    // Whether any two bands share rows of pixels.
    bool bandsOverlap() const;

private:
    QList<Span> m_columns;
    QList<Span> m_bands;
    QSize m_paddedSize = QSize(0, 0);
};

// The shape in words, as messages give it: "3 x 4 tiles" or "tiles of 512 x 512 pixels", then " overlapping by 32
// x 32 pixels" when they overlap.
QString ShapeText(const GridShape& shape);

// The stored-picture axis under the displayed x axis (horizontal) or y axis, for an orientation 1..8.
AxisMap DisplayedAxis(int orientation, bool horizontal);

} // namespace tessarine

#include "engine/base/tilegrid.h"

#include "engine/base/exiforientation.h"

#include <algorithm>

namespace tessarine {

namespace {

QList<Span> equalSpans(int length, int parts)
{
    const int size = parts > 0 ? length / parts : 0;
    QList<Span> spans;
    spans.reserve(parts);
    for (int i = 0; i < parts; ++i)
        spans.append({i * size, size});
    return spans;
}

// Equal spans of (length + (parts - 1) * overlap) div parts stepping by their length less the overlap; empty
// when the overlap is as large as a span.
QList<Span> overlappingSpans(int length, int parts, int overlap)
{
    if (overlap == 0)
        return equalSpans(length, parts);
    const qint64 size = parts > 0 ? (qint64(length) + qint64(parts - 1) * overlap) / parts : 0;
    if (size <= overlap)
        return {};
    QList<Span> spans;
    for (int i = 0; i < parts; ++i)
        spans.append({int(i * (size - overlap)), int(size)});
    return spans;
}

// Spans of `size` from 0, stepping by size - overlap while the one before ends inside `length`; the last is cut
// at the edge, or left out with dropPartial. Empty when the step is not positive, or past kMaxSpans spans.
QList<Span> sizedSpans(int length, int size, int overlap, bool dropPartial)
{
    const qint64 step = qint64(size) - overlap;
    QList<Span> spans;
    if (step <= 0 || size <= 0)
        return spans;
    for (qint64 start = 0;; start += step) {
        const qint64 end = start + size;
        if (end <= length || !dropPartial)
            spans.append({int(start), int(std::min<qint64>(end, length) - start)});
        if (end >= length)
            break;
        if (spans.size() > TileGrid::kMaxSpans)
            return {};
    }
    return spans;
}

// The block edge nearest to share / parts, counted in blocks of `block` pixels (halves up).
qint64 nearestBlockEdge(qint64 share, int parts, int block)
{
    return (2 * share + qint64(parts) * block) / (2 * qint64(parts) * block) * block;
}

// rows x cols spans on a block grid: span i starts at the block edge nearest to i * (length - overlap) / parts
// and ends `overlap` past the next one's start; the last ends at `length`. Empty when two starts meet or a span
// would not reach past its overlap.
QList<Span> blockSnappedSpans(int length, int parts, int overlap, int block)
{
    QList<qint64> starts;
    for (int i = 0; i < parts; ++i)
        starts << nearestBlockEdge(qint64(i) * (length - overlap), parts, block);
    QList<Span> spans;
    for (int i = 0; i < parts; ++i) {
        const qint64 end = i + 1 < parts ? starts[i + 1] + overlap : length;
        if ((i + 1 < parts && starts[i + 1] <= starts[i]) || end > length || end - starts[i] <= overlap ||
            starts[i] >= length)
            return {};
        spans.append({int(starts[i]), int(end - starts[i])});
    }
    return spans;
}

// The spans as seen from the other end of the axis: the last becomes the first.
QList<Span> mirroredSpans(const QList<Span>& spans, int length)
{
    QList<Span> mirrored;
    for (qsizetype i = spans.size() - 1; i >= 0; --i)
        mirrored.append({length - spans[i].start - spans[i].length, spans[i].length});
    return mirrored;
}

int snapped(int value, int block)
{
    if (value <= 0 || block <= 0)
        return value;
    return int(std::max<qint64>(block, (qint64(value) + block / 2) / block * block));
}

bool spansOverlap(const QList<Span>& spans)
{
    for (qsizetype i = 1; i < spans.size(); ++i)
        if (spans[i].start < spans[i - 1].start + spans[i - 1].length)
            return true;
    return false;
}

QList<Span> spansBetween(const QList<int>& edges)
{
    QList<Span> spans;
    for (qsizetype i = 0; i + 1 < edges.size(); ++i)
        spans.append({edges[i], edges[i + 1] - edges[i]});
    return spans;
}

} // namespace

TileGrid TileGrid::equalCells(QSize picture, int rows, int cols)
{
    return TileGrid(equalSpans(picture.width(), cols), equalSpans(picture.height(), rows));
}

TileGrid TileGrid::of(const GridShape& shape, QSize picture)
{
    TileGrid grid;
    if (shape.sized()) {
        const bool drop = shape.partial == PartialTiles::Drop;
        grid = TileGrid(sizedSpans(picture.width(), shape.tile.width(), shape.overlap.width(), drop),
                        sizedSpans(picture.height(), shape.tile.height(), shape.overlap.height(), drop));
        if (shape.partial == PartialTiles::Pad)
            grid.m_paddedSize = shape.tile;
    } else {
        grid = TileGrid(overlappingSpans(picture.width(), shape.cols, shape.overlap.width()),
                        overlappingSpans(picture.height(), shape.rows, shape.overlap.height()));
    }
    return grid;
}

GridShape TileGrid::snappedToBlocks(const GridShape& shape, QSize block)
{
    GridShape on = shape;
    on.tile = QSize(snapped(shape.tile.width(), block.width()), snapped(shape.tile.height(), block.height()));
    on.overlap =
        QSize(snapped(shape.overlap.width(), block.width()), snapped(shape.overlap.height(), block.height()));
    return on;
}

TileGrid TileGrid::onBlocks(const GridShape& shape, QSize picture, QSize block, int orientation)
{
    const GridShape on = snappedToBlocks(shape, block);
    const auto axis = [&](int length, int parts, int size, int overlap, int unit, bool horizontal) {
        QList<Span> spans = on.sized()
                                ? sizedSpans(length, size, overlap, on.partial == PartialTiles::Drop)
                                : blockSnappedSpans(length, parts, overlap, unit);
        return DisplayedAxis(orientation, horizontal).mirrored ? mirroredSpans(spans, length) : spans;
    };
    return TileGrid(axis(picture.width(), on.cols, on.tile.width(), on.overlap.width(), block.width(), true),
                    axis(picture.height(), on.rows, on.tile.height(), on.overlap.height(), block.height(), false));
}

bool TileGrid::bandsOverlap() const
{
    return spansOverlap(m_bands);
}

TileGrid TileGrid::fromEdges(const QList<int>& columnEdges, const QList<int>& bandEdges)
{
    return TileGrid(spansBetween(columnEdges), spansBetween(bandEdges));
}

QList<int> TileGrid::blockSnappedEdges(int length, int parts, int block, bool mirrored)
{
    QList<int> positions{0};
    for (int i = 1; i < parts; ++i) {
        // The block edge nearest to the equal division, counted from the end the grid is anchored at.
        const qint64 edge = nearestBlockEdge(qint64(mirrored ? parts - i : i) * length, parts, block);
        positions << int(mirrored ? length - edge : edge);
    }
    positions << length;
    for (qsizetype i = 1; i < positions.size(); ++i)
        if (positions[i] <= positions[i - 1])
            return {};
    return positions;
}

bool TileGrid::isEmpty() const
{
    if (m_columns.isEmpty() || m_bands.isEmpty())
        return true;
    for (const Span& s : m_columns)
        if (s.length <= 0)
            return true;
    for (const Span& s : m_bands)
        if (s.length <= 0)
            return true;
    return false;
}

QRect TileGrid::cell(int k) const
{
    if (k < 0 || k >= count())
        return QRect();
    const Span& x = m_columns[k % cols()];
    const Span& y = m_bands[k / cols()];
    return QRect(x.start, y.start, x.length, y.length);
}

QList<QRect> TileGrid::cells() const
{
    QList<QRect> all;
    all.reserve(count());
    for (int k = 0; k < count(); ++k)
        all.append(cell(k));
    return all;
}

QString ShapeText(const GridShape& shape)
{
    QString text = shape.sized()
                       ? QStringLiteral("tiles of %1 x %2 pixels").arg(shape.tile.width()).arg(shape.tile.height())
                       : QStringLiteral("%1 x %2 tiles").arg(shape.rows).arg(shape.cols);
    if (!shape.overlap.isNull())
        text += QStringLiteral(" overlapping by %1 x %2 pixels").arg(shape.overlap.width()).arg(shape.overlap.height());
    return text;
}

AxisMap DisplayedAxis(int orientation, bool horizontal)
{
    // Read off the orientation's own pixel mapping on a 2 x 2 picture: where the displayed origin and its
    // neighbour along the axis come from.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    StoredPixelOf(orientation, 0, 0, 2, 2, x0, y0);
    StoredPixelOf(orientation, horizontal ? 1 : 0, horizontal ? 0 : 1, 2, 2, x1, y1);
    AxisMap map;
    map.fromStoredY = y1 != y0;
    map.mirrored = map.fromStoredY ? y1 < y0 : x1 < x0;
    return map;
}

} // namespace tessarine

#include "engine/base/tilegrid.h"

#include "engine/base/exiforientation.h"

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

TileGrid TileGrid::fromEdges(const QList<int>& columnEdges, const QList<int>& bandEdges)
{
    return TileGrid(spansBetween(columnEdges), spansBetween(bandEdges));
}

QList<int> TileGrid::blockSnappedEdges(int length, int parts, int block, bool mirrored)
{
    QList<int> positions{0};
    for (int i = 1; i < parts; ++i) {
        // The block edge nearest to the equal division, counted from the end the grid is anchored at.
        const qint64 share = qint64(mirrored ? parts - i : i) * length;
        const qint64 edge = (2 * share + qint64(parts) * block) / (2 * qint64(parts) * block) * block;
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

#include "engine/run/gridplan.h"

#include "engine/reencode/reencodecutter.h"
#include "engine/base/padnumber.h"
#include "engine/base/tilegrid.h"
#include "engine/run/splithost.h"
#include "engine/run/splitrules.h"
#include "services/failure.h"
#include "services/pathhelpers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tessarine {

namespace {

// ImageMagick reads each count of a "CxR@" geometry as a plain decimal number (blanks around it, an optional
// fraction and exponent) and rounds it half up; 0 counts as 1. Anything else (a sign, "&H", letters) it refuses
// or reads as something other than a count ("+3" is an offset). Returns false for such a text.
bool converterCount(const QString& text, double& count)
{
    static const QRegularExpression plainNumber(
        QStringLiteral("^\\s*([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    if (!plainNumber.match(text).hasMatch())
        return false;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    count = std::max(1.0, std::floor(value + 0.5));
    return true;
}

// The cell edges ImageMagick's "@" crop gives along an axis of `length` pixels cut into `count` cells: it steps
// by length / count (at least 1 pixel), and each edge is the step's running sum rounded half up. A step that
// starts at the far end (a sum that falls short of it by a rounding error) makes no cell.
QList<int> converterEdges(int length, double count)
{
    const double delta = std::max(1.0, double(length) / count);
    QList<int> edges{0};
    for (double offset = 0; offset < double(length);) {
        offset += delta;
        const int end = std::min(length, int(std::floor(offset + 0.5)));
        if (end > edges.last())
            edges.append(end);
    }
    return edges;
}

// The edges of a grid's columns (or bands) that run from one to the next: every start, then the last end.
QList<int> edgesOf(const QList<Span>& spans)
{
    QList<int> edges;
    for (const Span& span : spans)
        edges.append(span.start);
    edges.append(spans.last().start + spans.last().length);
    return edges;
}

int indexOfPixel(const QList<int>& edges, int at)
{
    if (edges.size() < 2 || at < edges.first() || at >= edges.last())
        return -1;
    return int(std::upper_bound(edges.cbegin(), edges.cend(), at) - edges.cbegin()) - 1;
}

std::pair<int, int> smallestAndLargest(const QList<int>& edges)
{
    int smallest = 0;
    int largest = 0;
    for (qsizetype i = 1; i < edges.size(); ++i) {
        const int size = edges[i] - edges[i - 1];
        smallest = i == 1 ? size : std::min(smallest, size);
        largest = std::max(largest, size);
    }
    return {smallest, largest};
}

} // namespace

GridPlan::Options GridPlan::optionsOf(const SplitHost& host, const QString& jobPath)
{
    Options options;
    options.rowsText = host.rowsText();
    options.colsText = host.colsText();
    options.fastMethod = host.fastMethod();
    options.slowMethod = host.slowMethod();
    options.outputFolder = OutputFolderOf(host, jobPath);
    return options;
}

GridPlan::GridPlan(const QString& jobPath, int displayedWidth, int displayedHeight, const Options& options)
    : m_jobPath(jobPath), m_width(displayedWidth), m_height(displayedHeight), m_slow(!options.fastMethod),
      m_outputFolder(options.outputFolder), m_baseName(BaseNameOf(jobPath))
{
    // The run's own checks, in its order; then what each method makes of the counts.
    if (!GridTextAccepted(options.rowsText))
        refuse(RowsRefusal());
    else if (!GridTextAccepted(options.colsText))
        refuse(ColumnsRefusal());
    else if (m_width < 1 || m_height < 1)
        refuse(QStringLiteral("The picture has no pixels."));
    else if (options.fastMethod)
        planFast(options);
    else if (options.slowMethod)
        planSlow(options);
    else
        refuse(QStringLiteral("No split method is selected: the split writes no tiles."));
}

void GridPlan::refuse(const QString& reason, const QString& detail)
{
    m_refusal = reason;
    m_refusalDetail = detail.isEmpty() ? reason : detail;
    m_columnEdges.clear();
    m_rowEdges.clear();
    m_columnSpans.clear();
    m_bandSpans.clear();
}

void GridPlan::planFast(const Options& options)
{
    // The counts the cutter is set to, checked as the cutter checks them; its cells are the equal cells.
    int rows = 0;
    int cols = 0;
    const auto setCount = [&](const QString& caption, const QString& text, int& count) {
        try {
            count = CutterGridCount(text);
            ReencodeCutter::checkCount(count);
            return true;
        } catch (const Failure& failure) {
            refuse(QStringLiteral("The Fast Method cannot cut %1 \"%2\": %3.").arg(caption, text,
                                                                                    failure.description()));
            return false;
        }
    };
    if (!setCount(QStringLiteral("Rows"), options.rowsText, rows) ||
        !setCount(QStringLiteral("Columns"), options.colsText, cols))
        return;
    const QSize picture(m_width, m_height);
    GridShape shape = options.shape;
    shape.rows = rows;
    shape.cols = cols;
    const TileGrid grid = TileGrid::of(shape, picture);
    if (grid.isEmpty()) {
        const CutFailure failure = ReencodeCutter::gridFailure(m_jobPath, picture, shape);
        refuse(failure.description(), failure.detail());
        return;
    }
    m_columnEdges = edgesOf(grid.columns());
    m_rowEdges = edgesOf(grid.bands());
    if (!shape.plain()) {
        m_columnSpans = grid.columns();
        m_bandSpans = grid.bands();
    }
    m_firstNumber = 1;
}

void GridPlan::planSlow(const Options& options)
{
    double rowCount = 0;
    double columnCount = 0;
    if (!converterCount(options.rowsText, rowCount)) {
        refuse(QStringLiteral("The Slow Method's converter cannot read Rows \"%1\" as a number.")
                   .arg(options.rowsText));
        return;
    }
    if (!converterCount(options.colsText, columnCount)) {
        refuse(QStringLiteral("The Slow Method's converter cannot read Columns \"%1\" as a number.")
                   .arg(options.colsText));
        return;
    }
    m_columnEdges = converterEdges(m_width, columnCount);
    m_rowEdges = converterEdges(m_height, rowCount);
    m_firstNumber = 0;
}

QRect GridPlan::cellRect(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= columns())
        return QRect();
    if (!m_columnSpans.isEmpty())
        return QRect(m_columnSpans[column].start, m_bandSpans[row].start, m_columnSpans[column].length,
                     m_bandSpans[row].length);
    return QRect(QPoint(m_columnEdges[column], m_rowEdges[row]),
                 QPoint(m_columnEdges[column + 1] - 1, m_rowEdges[row + 1] - 1));
}

qint64 GridPlan::tileNumber(int row, int column) const
{
    return m_firstNumber + qint64(row) * columns() + column;
}

int GridPlan::columnAt(int x) const
{
    return indexOfPixel(m_columnEdges, x);
}

int GridPlan::rowAt(int y) const
{
    return indexOfPixel(m_rowEdges, y);
}

QString GridPlan::tileName(qint64 number) const
{
    return TileFileName(m_outputFolder, m_baseName, number);
}

QRect GridPlan::rightStrip() const
{
    if (!isValid() || m_columnEdges.last() >= m_width)
        return QRect();
    return QRect(m_columnEdges.last(), 0, m_width - m_columnEdges.last(), m_height);
}

QRect GridPlan::bottomStrip() const
{
    if (!isValid() || m_rowEdges.last() >= m_height)
        return QRect();
    return QRect(0, m_rowEdges.last(), m_columnEdges.last(), m_height - m_rowEdges.last());
}

QSize GridPlan::smallestCell() const
{
    return QSize(smallestAndLargest(m_columnEdges).first, smallestAndLargest(m_rowEdges).first);
}

QSize GridPlan::largestCell() const
{
    return QSize(smallestAndLargest(m_columnEdges).second, smallestAndLargest(m_rowEdges).second);
}

} // namespace tessarine

/*
 * Draws a picture scaled to fit the widget with a grid plan laid over it: the leftover strips at
 * the right and bottom, the cut lines, and the tile numbers. A headline set with setMessage
 * replaces all of this and also disables hovering. Each setter stores its value and asks for a
 * repaint; the plan is held by pointer only, so the caller must keep it alive while it is set.
 * Mouse moves are mapped to picture pixels and reported through hovered only when the pixel
 * changes, with (-1, -1) meaning off the picture.
 */
#include "app/previewcanvas.h"

#include "engine/run/gridplan.h"
#include "engine/base/padnumber.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tessarine {

namespace {

constexpr int kMargin = 8;            // around the picture
constexpr double kFinestLines = 4.0;  // cut lines closer than this (in pixels on screen) are not drawn one by one

QColor stripShade()
{
    return QColor(0, 0, 0, 150);
}

QColor stripHatch()
{
    return QColor(255, 90, 90, 170);
}

} // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent)
{
    // Moves must arrive without a button held so hovering can be reported.
    setMouseTracking(true);
    // paintEvent fills the whole rectangle first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

void PreviewCanvas::setPictureSize(const QSize& size)
{
    m_pictureSize = size;
    update();
}

void PreviewCanvas::setImage(const QImage& image)
{
    m_image = image;
    // Clearing the cache forces scaledImage to rescale the new image even at an unchanged size.
    m_scaled = QPixmap();
    update();
}

void PreviewCanvas::setPlan(const GridPlan* plan)
{
    m_plan = plan;
    update();
}

void PreviewCanvas::setMessage(const QString& headline, const QString& detail)
{
    m_headline = headline;
    m_detail = detail;
    update();
}

QRectF PreviewCanvas::pictureRect() const
{
    if (m_pictureSize.isEmpty())
        return QRectF();
    const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The smaller ratio keeps the aspect ratio; a 416 by 316 widget gives a 400 by 300 area, and
    // an 800 by 400 picture gets scale min(0.5, 0.75) = 0.5, size 400 by 200, top-left (8, 58).
    const double scale = std::min(area.width() / m_pictureSize.width(), area.height() / m_pictureSize.height());
    const QSizeF size(m_pictureSize.width() * scale, m_pictureSize.height() * scale);
    // Whole pixels at the top-left, so the picture's edges and the cut lines fall on pixel boundaries.
    return QRectF(QPointF(std::floor(area.center().x() - size.width() / 2),
                          std::floor(area.center().y() - size.height() / 2)),
                  size);
}

QPoint PreviewCanvas::picturePixelAt(const QPoint& pos) const
{
    const QRectF picture = pictureRect();
    if (picture.isEmpty() || !m_headline.isEmpty())
        return QPoint(-1, -1);
    const double scale = picture.width() / m_pictureSize.width();
    // Adding 0.5 samples the centre of the screen pixel; with scale 0.5 and left edge 8, screen x
    // 9 gives floor(1.5 / 0.5) = picture x 3.
    const int x = int(std::floor((pos.x() + 0.5 - picture.left()) / scale));
    const int y = int(std::floor((pos.y() + 0.5 - picture.top()) / scale));
    if (x < 0 || y < 0 || x >= m_pictureSize.width() || y >= m_pictureSize.height())
        return QPoint(-1, -1);
    return QPoint(x, y);
}

const QPixmap& PreviewCanvas::scaledImage(const QSize& size)
{
    // The rescale runs only when the target size changes, so repaints at the same size reuse the
    // pixmap.
    if (m_scaled.size() != size)
        m_scaled = QPixmap::fromImage(m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return m_scaled;
}

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour());
    if (!m_headline.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSizeF(font().pointSizeF() * 1.4);
        const QRect area = rect().adjusted(4 * kMargin, 4 * kMargin, -4 * kMargin, -4 * kMargin);
        painter.setPen(Qt::white);
        painter.setFont(bold);
        const QRect headline = painter.boundingRect(area, Qt::AlignHCenter | Qt::TextWordWrap, m_headline);
        const QRect detail = painter.boundingRect(area, Qt::AlignHCenter | Qt::TextWordWrap, m_detail);
        // The headline, a gap of one margin and the detail are centred as one block in the inset
        // area.
        const int top = area.center().y() - (headline.height() + kMargin + detail.height()) / 2;
        painter.drawText(QRect(area.left(), top, area.width(), headline.height()),
                         Qt::AlignHCenter | Qt::TextWordWrap, m_headline);
        painter.setFont(font());
        painter.drawText(QRect(area.left(), top + headline.height() + kMargin, area.width(), area.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_detail);
        return;
    }
    const QRectF picture = pictureRect();
    if (picture.isEmpty())
        return;
    const QRect target = picture.toAlignedRect();
    // Before an image arrives the picture's place is shown grey with a loading text, and the plan
    // is still drawn over it.
    if (m_image.isNull()) {
        painter.fillRect(target, QColor(64, 64, 64));
        painter.setPen(Qt::white);
        painter.drawText(target, Qt::AlignCenter, QStringLiteral("Loading..."));
    } else {
        painter.drawPixmap(target.topLeft(), scaledImage(target.size()));
    }
    if (!m_plan)
        return;
    // An invalid plan darkens the picture and shows its refusal text; no strips, lines or numbers
    // are drawn.
    if (!m_plan->isValid()) {
        painter.fillRect(target, QColor(0, 0, 0, 140));
        drawBox(painter, picture, m_plan->refusal());
        return;
    }
    // Strips first, then lines, then numbers, so the labels lie on top.
    drawStrips(painter, picture);
    drawGrid(painter, picture);
    drawNumbers(painter, picture);
}

void PreviewCanvas::drawStrips(QPainter& painter, const QRectF& picture) const
{
    const double scale = picture.width() / m_pictureSize.width();
    const auto onScreen = [&](const QRect& strip) {
        return QRectF(picture.left() + strip.left() * scale, picture.top() + strip.top() * scale,
                      strip.width() * scale, strip.height() * scale);
    };
    // A strip narrower than this on screen is still shaded this wide (over the cells' edge), so it is seen.
    constexpr double kNarrowest = 3.0;
    const auto shade = [&](const QRect& strip, int size) {
        if (strip.isEmpty())
            return;
        QRectF area = onScreen(strip);
        // Moving the left or top edge back widens the shading towards the cells, keeping the
        // strip's outer edge at the picture's border.
        if (area.width() < kNarrowest)
            area.setLeft(area.right() - kNarrowest);
        if (area.height() < kNarrowest)
            area.setTop(area.bottom() - kNarrowest);
        painter.fillRect(area, stripShade());
        painter.fillRect(area, QBrush(stripHatch(), Qt::BDiagPattern));
        const QString text = QString::number(size) + QStringLiteral(" px");
        const QFontMetrics metrics(painter.font());
        // The size label is drawn only when it fits inside the shaded area with a few pixels to
        // spare.
        if (area.width() >= metrics.horizontalAdvance(text) + 6 && area.height() >= metrics.height() + 4)
            drawBox(painter, area, text);
    };
    shade(m_plan->rightStrip(), m_plan->rightStrip().width());
    shade(m_plan->bottomStrip(), m_plan->bottomStrip().height());
}

void PreviewCanvas::drawGrid(QPainter& painter, const QRectF& picture) const
{
    const double scale = picture.width() / m_pictureSize.width();
    const QList<int>& columns = m_plan->columnEdges();
    const QList<int>& rows = m_plan->rowEdges();
    // The last edges give the grid's right and bottom on screen, which lie short of the picture's
    // border when strips remain.
    const double gridRight = picture.left() + columns.last() * scale;
    const double gridBottom = picture.top() + rows.last() * scale;
    const QSize smallest = m_plan->smallestCell();
    // Any cell under kFinestLines screen pixels on either axis switches the whole grid to a tint.
    if (smallest.width() * scale < kFinestLines || smallest.height() * scale < kFinestLines) {
        // Too fine to draw line by line: the cut area is tinted instead.
        QColor tint = cutLineColour();
        tint.setAlpha(90);
        painter.fillRect(QRectF(picture.topLeft(), QPointF(gridRight, gridBottom)), tint);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 gives a cosmetic one-pixel pen, and with antialiasing off each line stays one sharp
    // pixel.
    const QPen line(cutLineColour(), 0);
    const QPen shadow(QColor(0, 0, 0, 150), 0);
    // Every edge between cells, and the edge of the cells against a strip; not the picture's own border.
    const auto drawVertical = [&](int x) {
        const int at = int(std::lround(picture.left() + x * scale));
        painter.setPen(shadow);
        // The dark shadow one pixel right of each line keeps it visible on light picture areas.
        painter.drawLine(QPointF(at + 1, picture.top()), QPointF(at + 1, gridBottom - 1));
        painter.setPen(line);
        painter.drawLine(QPointF(at, picture.top()), QPointF(at, gridBottom - 1));
    };
    const auto drawHorizontal = [&](int y) {
        const int at = int(std::lround(picture.top() + y * scale));
        painter.setPen(shadow);
        painter.drawLine(QPointF(picture.left(), at + 1), QPointF(gridRight - 1, at + 1));
        painter.setPen(line);
        painter.drawLine(QPointF(picture.left(), at), QPointF(gridRight - 1, at));
    };
    // Index 0 is the left edge and an edge at the picture's width is its border; neither is drawn.
    for (qsizetype i = 1; i < columns.size(); ++i)
        if (columns[i] < m_plan->pictureWidth())
            drawVertical(columns[i]);
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows[i] < m_plan->pictureHeight())
            drawHorizontal(rows[i]);
}

void PreviewCanvas::drawNumbers(QPainter& painter, const QRectF& picture) const
{
    const double scale = picture.width() / m_pictureSize.width();
    const QFontMetrics metrics(painter.font());
    // The widest label decides whether every label fits into the smallest cell.
    const QString widest = PadNumber(std::max(m_plan->firstNumber(), m_plan->lastNumber()), 4);
    const QSize label(metrics.horizontalAdvance(widest) + 8, metrics.height() + 4);
    const QSize smallest = m_plan->smallestCell();
    // Numbers are shown in every cell or in none, judged against the smallest cell with two pixels
    // of margin.
    if (smallest.width() * scale < label.width() + 2 || smallest.height() * scale < label.height() + 2)
        return;
    const QList<int>& columns = m_plan->columnEdges();
    const QList<int>& rows = m_plan->rowEdges();
    for (int r = 0; r < m_plan->rows(); ++r) {
        for (int c = 0; c < m_plan->columns(); ++c) {
            // Reading columns[c + 1] and rows[r + 1] requires one more edge than there are columns
            // and rows.
            const QRectF cell(picture.left() + columns[c] * scale, picture.top() + rows[r] * scale,
                              (columns[c + 1] - columns[c]) * scale, (rows[r + 1] - rows[r]) * scale);
            drawBox(painter, cell, PadNumber(m_plan->tileNumber(r, c), 4));
        }
    }
}

void PreviewCanvas::drawBox(QPainter& painter, const QRectF& within, const QString& text) const
{
    const QFontMetrics metrics(painter.font());
    // Text wraps within 80 percent of the area's width, but never narrower than 40 pixels.
    const int maxWidth = std::max(40, int(within.width() * 0.8));
    QRect bounds = metrics.boundingRect(QRect(0, 0, maxWidth, 10000), Qt::AlignCenter | Qt::TextWordWrap, text);
    bounds.adjust(-4, -2, 4, 2);
    bounds.moveCenter(within.center().toPoint());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRoundedRect(bounds, 3, 3);
    painter.setPen(Qt::black);
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextWordWrap, text);
    // Antialiasing is switched off again so lines drawn afterwards stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pixel = picturePixelAt(event->position().toPoint());
    // Reporting only changes avoids a signal for every move within the same picture pixel.
    if (pixel != m_hovered) {
        m_hovered = pixel;
        emit hovered(pixel);
    }
    QWidget::mouseMoveEvent(event);
}

void PreviewCanvas::leaveEvent(QEvent* event)
{
    // Leaving the widget reports off-picture once, unless the last report already was.
    if (m_hovered != QPoint(-1, -1)) {
        m_hovered = QPoint(-1, -1);
        emit hovered(m_hovered);
    }
    QWidget::leaveEvent(event);
}

} // namespace tessarine

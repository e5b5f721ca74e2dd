#pragma once
// The drawing of the grid preview: the picture scaled to fit (centred, aspect kept), the cut lines of a GridPlan
// over it, each cell's tile number in its centre, and the strips that no tile holds shaded with their size in
// pixels. A plan that is refused shows its reason over the dimmed picture; a message without a picture (one
// that cannot be loaded) shows alone. The canvas only draws: what it shows is set by the preview window.

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

namespace tessarine {

class GridPlan;

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget* parent = nullptr);

    // The displayed size of the whole picture (the preview image may be smaller); an empty size shows nothing.
    void setPictureSize(const QSize& size);
    // The preview image so far (the picture as displayed, reduced); a null image shows a placeholder.
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // The grid drawn over the picture; null draws none. The plan must outlive its use here.
    void setPlan(const GridPlan* plan);
    // A message shown instead of the picture (headline and reason); "" shows the picture again.
    void setMessage(const QString& headline, const QString& detail);

    // Where the whole picture lies in the widget.
    QRectF pictureRect() const;
    // The picture pixel under a point of the widget; (-1, -1) outside the picture.
    QPoint picturePixelAt(const QPoint& pos) const;

    // Colours of the drawing (the tests read them back from the drawn image).
    static QColor cutLineColour() { return QColor(255, 221, 0); }
    static QColor backgroundColour() { return QColor(48, 48, 48); }

signals:
    // The pointer is over this picture pixel; (-1, -1) when it has left the picture.
    void hovered(const QPoint& pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawGrid(QPainter& painter, const QRectF& picture) const;
    void drawStrips(QPainter& painter, const QRectF& picture) const;
    void drawNumbers(QPainter& painter, const QRectF& picture) const;
    void drawBox(QPainter& painter, const QRectF& within, const QString& text) const;
    const QPixmap& scaledImage(const QSize& size);

    QSize m_pictureSize;
    QImage m_image;
    QPixmap m_scaled; // m_image at the size last drawn
    const GridPlan* m_plan = nullptr;
    QString m_headline;
    QString m_detail;
    QPoint m_hovered{-1, -1};
};

} // namespace tessarine

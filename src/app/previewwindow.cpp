/*
 * Drives the preview window. showPicture drops everything about the previous picture and asks the
 * PreviewLoader for a decode sized to the canvas. Each load returns a serial, and the opened,
 * decoded and finished callbacks of any older load are ignored. opened records the picture's size
 * and plans the grid. decoded paints each part into m_image, or into m_incoming while refining,
 * and finished either swaps in the finer image or shows the error. Resizes restart a single-shot
 * timer whose timeout may start a finer decode, and the status line shows a summary of the plan or
 * what lies under the pointer.
 */
#include "app/previewwindow.h"

#include "app/mainwindow.h"
#include "app/previewcanvas.h"
#include "engine/run/gridplan.h"
#include "engine/preview/previewloader.h"
#include "services/pathhelpers.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tessarine {

namespace {

const QString kStatusSeparator = QStringLiteral("  \u00B7  ");
constexpr int kReloadDelayMs = 300;   // a resize that needs a finer picture waits this long for the next one
constexpr double kTooCoarse = 1.25;   // the picture is decoded again when shown this much larger than decoded

// Inclusive range: from 10 with size 5 gives "10 to 14".
QString pixelRange(int from, int size)
{
    return QStringLiteral("%1 to %2").arg(from).arg(from + size - 1);
}

// Example: QRect(0, 0, 300, 200) reads "x 0 to 299, y 0 to 199 (300 x 200 pixels)".
QString rectangleText(const QRect& r)
{
    return QStringLiteral("x %1, y %2 (%3 x %4 pixels)")
        .arg(pixelRange(r.left(), r.width()), pixelRange(r.top(), r.height()))
        .arg(r.width())
        .arg(r.height());
}

} // namespace

PreviewWindow::PreviewWindow(const SplitHost& options, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(options), m_loader(std::make_unique<PreviewLoader>())
{
    setObjectName(QStringLiteral("PreviewWindow"));
    m_canvas = new PreviewCanvas(this);
    m_canvas->setObjectName(QStringLiteral("PreviewCanvas"));
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("PreviewStatus"));
    // One line, cut to the window's width: the window can be made narrower than a long tile name.
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_statusLine);
    m_statusLine->setContentsMargins(8, 0, 8, 0);

    connect(m_loader.get(), &PreviewLoader::opened, this, &PreviewWindow::opened);
    connect(m_loader.get(), &PreviewLoader::decoded, this, &PreviewWindow::decoded);
    connect(m_loader.get(), &PreviewLoader::finished, this, &PreviewWindow::finished);
    connect(m_canvas, &PreviewCanvas::hovered, this, &PreviewWindow::hovered);
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(kReloadDelayMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &PreviewWindow::reloadIfTooCoarse);

    // boundedTo limits each side on its own, so on a small screen the window may lose the 900 x
    // 640 proportions.
    QSize size(900, 640);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::followControls(const Form1Controls& ui)
{
    // A toggle fires for the button turned off and for the one turned on, so one click can plan
    // the grid twice.
    for (QLineEdit* box : {ui.txtRows, ui.txtCols, ui.Text3})
        connect(box, &QLineEdit::textChanged, this, [this] { optionsChanged(); });
    for (QRadioButton* option : {ui.Option1, ui.Option2, ui.Option3, ui.Option4})
        connect(option, &QAbstractButton::toggled, this, [this] { optionsChanged(); });
}

bool PreviewWindow::isLoading() const
{
    return m_loader->isLoading();
}

void PreviewWindow::showPicture(const QString& path)
{
    // After a close m_path is empty, so opening the same picture again loads it afresh.
    const bool shownAlready = isVisible() && path == m_path;
    if (!isVisible()) {
        // The first time in the middle of the screen; afterwards where the user left it.
        if (!m_placed && screen())
            move(screen()->availableGeometry().center() - rect().center());
        m_placed = true;
        show();
    }
    raise();
    activateWindow();
    if (shownAlready)
        return;

    m_path = path;
    setWindowTitle(QStringLiteral("Preview - ") + GetFileName(path));
    // A zero width keeps optionsChanged from planning until opened reports the real size.
    m_width = 0;
    m_height = 0;
    m_error.clear();
    m_image = QImage();
    m_incoming = QImage();
    m_refining = false;
    // The canvas lets go of the plan before it is destroyed, so it never holds a freed pointer.
    m_canvas->setPlan(nullptr);
    m_plan.reset();
    m_canvas->setMessage(QString(), QString());
    m_canvas->setImage(QImage());
    m_canvas->setPictureSize(QSize());
    setStatus(QStringLiteral("Loading ") + GetFileName(path) + QStringLiteral("..."));
    load();
}

QSize PreviewWindow::decodeArea() const
{
    // Activating the layout first gives the canvas its real size even right after show(), before
    // any layout pass has run.
    if (QLayout* l = layout())
        l->activate();
    return m_canvas->size() * m_canvas->devicePixelRatioF();
}

void PreviewWindow::load()
{
    // Each load gets a new serial, so a picture switched mid-decode cannot paint over its
    // successor.
    m_serial = m_loader->load(m_path, decodeArea());
}

void PreviewWindow::opened(int serial, int width, int height)
{
    if (serial != m_serial)
        return;
    m_width = width;
    m_height = height;
    m_canvas->setPictureSize(QSize(width, height));
    optionsChanged();
}

void PreviewWindow::decoded(int serial, const QImage& part, const QPoint& at, const QSize& previewSize)
{
    if (serial != m_serial)
        return;
    // While refining, parts go into m_incoming so the complete coarser image stays on screen.
    QImage& target = m_refining ? m_incoming : m_image;
    // The first part of a load, or a new preview size, starts a fresh grey image that later parts
    // fill in.
    if (target.size() != previewSize) {
        target = QImage(previewSize, QImage::Format_RGB32);
        target.fill(QColor(64, 64, 64));
    }
    // The temporary painter ends at the end of this statement, so painting is finished before the
    // image is handed on.
    QPainter(&target).drawImage(at, part);
    if (!m_refining)
        m_canvas->setImage(m_image);
}

void PreviewWindow::finished(int serial, const QString& error)
{
    if (serial != m_serial)
        return;
    // A failed refinement only drops the partial image: the coarser picture stays and m_error
    // stays empty.
    if (m_refining) {
        // A finer picture replaces the shown one only when it is complete.
        if (error.isEmpty()) {
            m_image = m_incoming;
            m_canvas->setImage(m_image);
        }
        m_incoming = QImage();
        m_refining = false;
        return;
    }
    // A successful first load needs nothing more, because every part was shown as it arrived.
    if (error.isEmpty())
        return;
    // A set m_error stops optionsChanged and reloadIfTooCoarse until another picture is shown.
    m_error = error;
    m_image = QImage();
    m_canvas->setPlan(nullptr);
    m_plan.reset();
    m_canvas->setImage(QImage());
    m_canvas->setMessage(QStringLiteral("Cannot preview this picture"), error);
    setStatus(QStringLiteral("Cannot preview this picture: ") + error);
}

void PreviewWindow::optionsChanged()
{
    // Nothing is planned before opened, after a close, or after a failed load.
    if (m_path.isEmpty() || m_width < 1 || !m_error.isEmpty())
        return;
    auto plan = std::make_unique<GridPlan>(m_path, m_width, m_height, GridPlan::optionsOf(m_options, m_path));
    // The canvas gets the new plan before the move destroys the old one.
    m_canvas->setPlan(plan.get());
    m_plan = std::move(plan);
    // Rebuilds the status line for the last pointer position against the new plan.
    hovered(m_hovered);
}

void PreviewWindow::hovered(const QPoint& pixel)
{
    m_hovered = pixel;
    // With no usable plan, or with the pointer outside the picture, the summary is shown.
    if (!m_plan || !m_plan->isValid() || pixel.x() < 0) {
        setStatus(summary());
        return;
    }
    const int row = m_plan->rowAt(pixel.y());
    const int column = m_plan->columnAt(pixel.x());
    // A negative row or column means no cell holds the pixel, so the two strips no tile holds are
    // tried next.
    if (row >= 0 && column >= 0) {
        setStatus(QStringLiteral("Tile ") + m_plan->tileName(m_plan->tileNumber(row, column)) +
                  QStringLiteral(": ") + rectangleText(m_plan->cellRect(row, column)));
    } else if (m_plan->rightStrip().contains(pixel)) {
        setStatus(QStringLiteral("In no tile: the strip at the right, ") + rectangleText(m_plan->rightStrip()));
    } else if (m_plan->bottomStrip().contains(pixel)) {
        setStatus(QStringLiteral("In no tile: the strip at the bottom, ") + rectangleText(m_plan->bottomStrip()));
    } else {
        setStatus(summary());
    }
}

QString PreviewWindow::summary() const
{
    // Before a plan exists, the status already holds the loading or error text, so it is kept as
    // it is.
    if (!m_plan)
        return m_status;
    QStringList parts;
    parts << QStringLiteral("%1 x %2 pixels").arg(m_width).arg(m_height);
    if (!m_plan->isValid()) {
        parts << m_plan->refusal();
        return parts.join(kStatusSeparator);
    }
    const QSize smallest = m_plan->smallestCell();
    const QSize largest = m_plan->largestCell();
    const auto span = [](int low, int high) {
        return low == high ? QString::number(low) : QStringLiteral("%1 to %2").arg(low).arg(high);
    };
    parts << QStringLiteral("cells %1 x %2 pixels")
                 .arg(span(smallest.width(), largest.width()), span(smallest.height(), largest.height()));
    const qint64 count = m_plan->tileCount();
    parts << (count == 1 ? QStringLiteral("1 tile") : QStringLiteral("%1 tiles").arg(count));
    parts << (count == 1 ? m_plan->tileName(m_plan->firstNumber())
                         : QStringLiteral("%1 to %2").arg(m_plan->tileName(m_plan->firstNumber()),
                                                           m_plan->tileName(m_plan->lastNumber())));
    QStringList dropped;
    if (!m_plan->rightStrip().isEmpty())
        dropped << QStringLiteral("%1 px at the right").arg(m_plan->rightStrip().width());
    if (!m_plan->bottomStrip().isEmpty())
        dropped << QStringLiteral("%1 px at the bottom").arg(m_plan->bottomStrip().height());
    if (!dropped.isEmpty())
        parts << QStringLiteral("in no tile: ") + dropped.join(QStringLiteral(", "));
    return parts.join(kStatusSeparator);
}

void PreviewWindow::setStatus(const QString& text)
{
    m_status = text;
    m_statusLine->setToolTip(text);
    // Kept at 40 or more so that a label not yet laid out still shows some text. The full text
    // stays in m_status and in the tooltip.
    const int width = std::max(40, m_statusLine->contentsRect().width());
    m_statusLine->setText(m_statusLine->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // The decode stops and the picture goes; the window keeps its size and place for the next preview.
    m_loader->cancel();
    m_reloadTimer.stop();
    // Clearing the path makes the next showPicture of the same file load it again.
    m_path.clear();
    m_image = QImage();
    m_incoming = QImage();
    m_refining = false;
    m_canvas->setImage(QImage());
    QWidget::closeEvent(event);
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Shortens the kept full text again to the label's new width.
    setStatus(m_status);
    // Restarting the timer on every resize runs the check only once resizing has paused.
    m_reloadTimer.start();
}

void PreviewWindow::reloadIfTooCoarse()
{
    // No reload while hidden, with no picture, after an error, before any image has arrived, or
    // while a decode is running.
    if (!isVisible() || m_path.isEmpty() || !m_error.isEmpty() || m_image.isNull() || isLoading())
        return;
    const QSizeF shown = m_canvas->pictureRect().size() * m_canvas->devicePixelRatioF();
    // Example: a decode 1000 pixels wide is reloaded only once the picture is shown wider than
    // 1250 device pixels, and never if it already has the picture's full width.
    if (m_image.width() >= m_width || shown.width() <= m_image.width() * kTooCoarse)
        return;
    // load() takes a new serial, and m_refining routes its parts to m_incoming.
    m_refining = true;
    m_incoming = QImage();
    load();
}

} // namespace tessarine

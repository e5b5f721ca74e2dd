#include "app/mainwindow.h"

#include "joblist/joblistview.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <cstdio>
#include <cstdlib>

namespace tessarine {

namespace {

// Places are designed in twips; the screen has 15 twips per pixel.
QRect fromTwips(int left, int top, int width, int height)
{
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

QFont arial(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

template <class W> W* place(W* widget, const char* name, const QRect& geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(1064, 422);
    setFont(arial(9));
    buildControls();
    setControlBackgrounds(Qt::white);
    setTabOrderOfControls();
    setMousePointer(DefaultPointer);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    Form1Controls& ui = m_ui;
    const QFont buttonFont = arial(11.25);
    const auto button = [&](QWidget* container, const char* name, const QString& caption, const QRect& geometry) {
        auto* b = place(new QPushButton(caption, container), name, geometry);
        b->setFont(buttonFont);
        return b;
    };
    const auto frame = [&](QWidget* container, const char* name, const QString& caption, const QRect& geometry) {
        return place(new QGroupBox(caption, container), name, geometry);
    };
    const auto option = [&](QWidget* container, const char* name, const QString& caption, const QRect& geometry) {
        return place(new QRadioButton(caption, container), name, geometry);
    };
    const auto textBox = [&](QWidget* container, const char* name, const QString& text, const QRect& geometry) {
        return place(new QLineEdit(text, container), name, geometry);
    };

    ui.ListView1 = place(new JobListView(this), "ListView1", fromTwips(120, 120, 7800, 4200));
    ui.ListView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                            "to right and out of window to reveal full names."));
    ui.PushButton1 = button(this, "PushButton1", QStringLiteral("Add JPG File(s)"), fromTwips(120, 4410, 3840, 405));
    ui.PushButton4 = button(this, "PushButton4", QStringLiteral("Add All JPG File(s) In Folder"),
                            fromTwips(4080, 4410, 3840, 405));
    ui.PushButton5 = button(this, "PushButton5", QStringLiteral("Clear List"), fromTwips(120, 4920, 3840, 405));
    ui.PushButton6 = button(this, "PushButton6", QStringLiteral("Load Sample/Example Files"),
                            fromTwips(4080, 4920, 3840, 405));

    ui.Frame1 = frame(this, "Frame1", QStringLiteral("Row and Column Option"), fromTwips(120, 5415, 7800, 795));
    ui.Label1_0 = place(new QLabel(QStringLiteral("Rows:"), ui.Frame1), "Label1_0", fromTwips(240, 345, 525, 225));
    ui.txtRows = textBox(ui.Frame1, "txtRows", QStringLiteral("2"), fromTwips(850, 300, 780, 345));
    ui.Label1_1 =
        place(new QLabel(QStringLiteral("Columns:"), ui.Frame1), "Label1_1", fromTwips(1840, 345, 795, 225));
    ui.txtCols = textBox(ui.Frame1, "txtCols", QStringLiteral("3"), fromTwips(2760, 300, 780, 345));

    ui.Frame5 = frame(this, "Frame5", QStringLiteral("Split Method Option"), fromTwips(8040, 45, 7800, 1095));
    ui.Option2 = option(ui.Frame5, "Option2", QStringLiteral("Fast Method"), fromTwips(240, 300, 3315, 255));
    ui.Option1 = option(ui.Frame5, "Option1", QStringLiteral("Slow Method"), fromTwips(240, 650, 1455, 255));
    ui.PushButton7 = button(ui.Frame5, "PushButton7", QStringLiteral("?"), fromTwips(6720, 270, 600, 405));
    ui.Option2->setChecked(true);

    ui.Frame3 = frame(this, "Frame3", QStringLiteral("Output JPG Quality Option"), fromTwips(8040, 1215, 7800, 2055));
    ui.Option21 = option(ui.Frame3, "Option21", QStringLiteral("Smart-Detect"), fromTwips(240, 300, 1515, 255));
    ui.Option22 = option(ui.Frame3, "Option22", QStringLiteral("Fixed Quality:"), fromTwips(240, 650, 1455, 255));
    ui.PushButton8 = button(ui.Frame3, "PushButton8", QStringLiteral("?"), fromTwips(6720, 270, 600, 405));
    ui.Frame4 = frame(ui.Frame3, "Frame4", QStringLiteral("0%"), fromTwips(480, 960, 6840, 885));
    ui.Slider1 = place(new QSlider(Qt::Horizontal, ui.Frame4), "Slider1", fromTwips(120, 240, 6600, 540));
    ui.Slider1->setRange(1, 100);
    ui.Slider1->setSingleStep(1);
    ui.Slider1->setPageStep(5);
    ui.Slider1->setTickPosition(QSlider::TicksBelow);
    ui.Slider1->setTickInterval(5);
    ui.Slider1->setValue(85);
    ui.Option21->setChecked(true);

    ui.Frame6 = frame(this, "Frame6", QStringLiteral("Save Option"), fromTwips(8040, 3345, 7800, 1815));
    ui.Option3 =
        option(ui.Frame6, "Option3", QStringLiteral("Save results to this folder:"), fromTwips(240, 300, 3615, 255));
    ui.Frame2 = frame(ui.Frame6, "Frame2", QString(), fromTwips(480, 510, 6840, 800));
    ui.Text3 = textBox(ui.Frame2, "Text3", QStringLiteral("Text3"), fromTwips(240, 300, 5670, 345));
    ui.PushButton3 = button(ui.Frame2, "PushButton3", QStringLiteral("..."), fromTwips(6000, 300, 600, 345));
    ui.Option4 = option(ui.Frame6, "Option4", QStringLiteral("Save results in folder of original file"),
                        fromTwips(240, 1395, 3615, 255));
    ui.Option3->setChecked(true);

    ui.PushButton2 = button(this, "PushButton2", QStringLiteral("Start Splitting"), fromTwips(8040, 5280, 7800, 405));
    ui.ProgressBar1 = place(new QProgressBar(this), "ProgressBar1", fromTwips(8040, 5800, 7800, 405));
    ui.ProgressBar1->setRange(0, 100);
    ui.ProgressBar1->setValue(0);
    ui.ProgressBar1->setTextVisible(true);
    ui.ProgressBar1->setAlignment(Qt::AlignCenter);
    ui.ProgressBar1->setFormat(QStringLiteral("Progress Bar"));

    // The mouse-over rule: push buttons show the hand, the window and these controls the arrow; the others
    // (Option3, Option4, Slider1, ProgressBar1) leave the pointer as it is.
    watchPointer(this, PointerRule::Default);
    for (QWidget* w : {ui.PushButton1, ui.PushButton2, ui.PushButton3, ui.PushButton4, ui.PushButton5,
                       ui.PushButton6, ui.PushButton7, ui.PushButton8})
        watchPointer(w, PointerRule::Hand);
    for (QWidget* w : {static_cast<QWidget*>(ui.ListView1), static_cast<QWidget*>(ui.Frame1),
                       static_cast<QWidget*>(ui.Frame2), static_cast<QWidget*>(ui.Frame3),
                       static_cast<QWidget*>(ui.Frame4), static_cast<QWidget*>(ui.Frame5),
                       static_cast<QWidget*>(ui.Frame6), static_cast<QWidget*>(ui.Label1_0),
                       static_cast<QWidget*>(ui.Label1_1), static_cast<QWidget*>(ui.Option1),
                       static_cast<QWidget*>(ui.Option2), static_cast<QWidget*>(ui.Option21),
                       static_cast<QWidget*>(ui.Option22), static_cast<QWidget*>(ui.Text3),
                       static_cast<QWidget*>(ui.txtRows), static_cast<QWidget*>(ui.txtCols)})
        watchPointer(w, PointerRule::Default);
    for (QWidget* w : {static_cast<QWidget*>(ui.Option3), static_cast<QWidget*>(ui.Option4),
                       static_cast<QWidget*>(ui.Slider1), static_cast<QWidget*>(ui.ProgressBar1)})
        watchPointer(w, PointerRule::Unchanged);
    // The list's own parts (viewport, header, scroll bars) are the list as far as the pointer goes.
    for (QWidget* part : ui.ListView1->findChildren<QWidget*>()) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

// Frames and labels hold places in the order but never take the focus, so only the controls that do are
// chained. The progress bar takes no focus either.
void MainWindow::setTabOrderOfControls()
{
    const Form1Controls& ui = m_ui;
    const QList<QWidget*> order = {ui.ListView1, ui.PushButton1, ui.PushButton4, ui.PushButton2, ui.PushButton5,
                                   ui.PushButton6, ui.Slider1,   ui.Option21,    ui.Option22,    ui.PushButton8,
                                   ui.Option1,     ui.Option2,   ui.PushButton7, ui.txtRows,     ui.txtCols,
                                   ui.Option4,     ui.Option3,   ui.Text3,       ui.PushButton3};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    for (QWidget* w : {static_cast<QWidget*>(ui.Frame1), static_cast<QWidget*>(ui.Frame2),
                       static_cast<QWidget*>(ui.Frame3), static_cast<QWidget*>(ui.Frame4),
                       static_cast<QWidget*>(ui.Frame5), static_cast<QWidget*>(ui.Frame6),
                       static_cast<QWidget*>(ui.Label1_0), static_cast<QWidget*>(ui.Label1_1),
                       static_cast<QWidget*>(ui.ProgressBar1)})
        w->setFocusPolicy(Qt::NoFocus);
}

void MainWindow::setControlBackgrounds(const QColor& colour)
{
    const Form1Controls& ui = m_ui;
    setBackground(this, colour);
    for (QWidget* w : {static_cast<QWidget*>(ui.Frame1), static_cast<QWidget*>(ui.Frame2),
                       static_cast<QWidget*>(ui.Frame3), static_cast<QWidget*>(ui.Frame4),
                       static_cast<QWidget*>(ui.Frame5), static_cast<QWidget*>(ui.Frame6),
                       static_cast<QWidget*>(ui.Label1_0), static_cast<QWidget*>(ui.Label1_1),
                       static_cast<QWidget*>(ui.Option1), static_cast<QWidget*>(ui.Option2),
                       static_cast<QWidget*>(ui.Option21), static_cast<QWidget*>(ui.Option22),
                       static_cast<QWidget*>(ui.Option3), static_cast<QWidget*>(ui.Option4)})
        setBackground(w, colour);
}

void MainWindow::showCentred()
{
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect centred(QPoint(), frameGeometry().size());
        centred.moveCenter(s->availableGeometry().center());
        move(centred.topLeft());
    }
    show();
}

void MainWindow::setMousePointer(int value)
{
    m_pointer = value;
    switch (value) {
    case BusyPointer:
        setCursor(Qt::WaitCursor);
        break;
    case CustomPointer:
        // Without a custom image the custom pointer is the arrow.
        setCursor(m_customPointer ? *m_customPointer : QCursor(Qt::ArrowCursor));
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void MainWindow::setCustomPointerImage(const std::optional<QCursor>& cursor)
{
    m_customPointer = cursor;
    if (m_pointer == CustomPointer)
        setMousePointer(CustomPointer);
}

void MainWindow::watchPointer(QWidget* control, PointerRule rule)
{
    m_pointerRules.insert(control, rule);
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

QWidget* MainWindow::ruleOwnerOf(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (m_pointerRules.contains(w))
            return w;
        if (w == this)
            break;
    }
    return nullptr;
}

QWidget* MainWindow::ruleOwnerAt(QWidget* watched, const QPoint& localPos) const
{
    QWidget* hit = watched->childAt(localPos);
    return ruleOwnerOf(hit ? hit : watched);
}

void MainWindow::applyMouseOverRule(QWidget* control)
{
    // The hourglass of a long operation is never replaced.
    if (m_pointer == BusyPointer)
        return;
    switch (m_pointerRules.value(control, PointerRule::Unchanged)) {
    case PointerRule::Hand:
        setMousePointer(CustomPointer);
        break;
    case PointerRule::Default:
        setMousePointer(DefaultPointer);
        break;
    case PointerRule::Unchanged:
        break;
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QPoint pos = event->type() == QEvent::MouseMove
                               ? static_cast<QMouseEvent*>(event)->position().toPoint()
                               : static_cast<QEnterEvent*>(event)->position().toPoint();
        // A move reaches the control under the mouse and, on its way, the frames that hold it; only the
        // innermost watched control there decides, so a frame never overrules what it holds.
        if (widget) {
            QWidget* owner = ruleOwnerOf(widget);
            if (owner && ruleOwnerAt(widget, pos) == owner)
                applyMouseOverRule(owner);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

// Closing the window ends the program at once, also while a long operation waits further up the call chain
// inside a nested event loop: returning would let that operation carry on with a window that is gone. Every
// setting was written when it changed, so there is nothing to save; the standard streams are flushed and the
// system closes the open files.
void MainWindow::Form_Unload()
{
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

} // namespace tessarine

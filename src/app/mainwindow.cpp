#include "app/mainwindow.h"

#include "app/busycursor.h"
#include "app/literalprogressbar.h"
#include "joblist/joblistview.h"
#include "services/exitcleanup.h"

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
#include <QStyle>
#include <QStyleFactory>
#include <cstdlib>

namespace tessarine {

namespace {

// Places are designed in twips; the screen has 15 twips per pixel.
QRect fromTwips(int left, int top, int width, int height) {
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

QFont arial(qreal points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

template <class W> W* place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A list of controls of different kinds.
QList<QWidget*> widgets(std::initializer_list<QWidget*> list) {
    return QList<QWidget*>(list);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Buttons paint their background in the button colour unless told otherwise.
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(1064, 422);
    setFont(arial(9));
    buildControls();
    setControlBackgrounds(Qt::white);
    setTabOrderOfControls();
    setPointerRules();
    m_busyCursor = new BusyCursor(this);
    setMousePointer(DefaultPointer);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    Form1Controls& ui = m_ui;
    const QFont buttonFont = arial(11.25);
    const auto button = [&](QWidget* container, const char* name, const QString& caption,
                            const QRect& geometry) {
        auto* b = place(new QPushButton(caption, container), name, geometry);
        b->setFont(buttonFont);
        return b;
    };
    // Frames: a line around the controls with the caption in its top edge, the inside in the window's
    // colour. The platform's own group box look fills the inside with a tint, so frames draw in the classic
    // style; their contents keep the platform's look.
    m_frameStyle = QStyleFactory::create(QStringLiteral("Windows"));
    if (m_frameStyle)
        m_frameStyle->setParent(this);
    const auto frame = [&](QWidget* container, const char* name, const QString& caption,
                           const QRect& geometry) {
        auto* f = place(new QGroupBox(caption, container), name, geometry);
        if (m_frameStyle)
            f->setStyle(m_frameStyle);
        return f;
    };
    // A narrow gap between the round indicator and the caption, so that captions fit their designed width.
    const auto option = [&](QWidget* container, const char* name, const QString& caption,
                            const QRect& geometry) {
        auto* o = place(new QRadioButton(caption, container), name, geometry);
        o->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
        return o;
    };
    const auto textBox = [&](QWidget* container, const char* name, const QString& text,
                             const QRect& geometry) {
        return place(new QLineEdit(text, container), name, geometry);
    };

    ui.ListView1 = place(new JobListView(this), "ListView1", fromTwips(120, 120, 7800, 4200));
    ui.ListView1->setToolTip(
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                       "to right and out of window to reveal full names."));
    ui.PushButton1 =
        button(this, "PushButton1", QStringLiteral("Add JPG File(s)"), fromTwips(120, 4410, 3840, 405));
    ui.PushButton4 = button(this, "PushButton4", QStringLiteral("Add All JPG File(s) In Folder"),
                            fromTwips(4080, 4410, 3840, 405));
    ui.PushButton5 =
        button(this, "PushButton5", QStringLiteral("Clear List"), fromTwips(120, 4920, 3840, 405));
    ui.PushButton6 = button(this, "PushButton6", QStringLiteral("Load Sample/Example Files"),
                            fromTwips(4080, 4920, 3840, 405));

    ui.Frame1 =
        frame(this, "Frame1", QStringLiteral("Row and Column Option"), fromTwips(120, 5415, 7800, 795));
    ui.Label1_0 =
        place(new QLabel(QStringLiteral("Rows:"), ui.Frame1), "Label1_0", fromTwips(240, 345, 525, 225));
    ui.txtRows = textBox(ui.Frame1, "txtRows", QStringLiteral("2"), fromTwips(850, 300, 780, 345));
    ui.Label1_1 =
        place(new QLabel(QStringLiteral("Columns:"), ui.Frame1), "Label1_1", fromTwips(1840, 345, 795, 225));
    ui.txtCols = textBox(ui.Frame1, "txtCols", QStringLiteral("3"), fromTwips(2760, 300, 780, 345));

    ui.Frame5 = frame(this, "Frame5", QStringLiteral("Split Method Option"), fromTwips(8040, 45, 7800, 1095));
    ui.Option2 = option(ui.Frame5, "Option2", QStringLiteral("Fast Method"), fromTwips(240, 300, 3315, 255));
    ui.Option1 = option(ui.Frame5, "Option1", QStringLiteral("Slow Method"), fromTwips(240, 650, 1455, 255));
    ui.PushButton7 = button(ui.Frame5, "PushButton7", QStringLiteral("?"), fromTwips(6720, 270, 600, 405));
    ui.Option2->setChecked(true);

    ui.Frame3 =
        frame(this, "Frame3", QStringLiteral("Output JPG Quality Option"), fromTwips(8040, 1215, 7800, 2055));
    ui.Option21 =
        option(ui.Frame3, "Option21", QStringLiteral("Smart-Detect"), fromTwips(240, 300, 1515, 255));
    ui.Option22 =
        option(ui.Frame3, "Option22", QStringLiteral("Fixed Quality:"), fromTwips(240, 650, 1455, 255));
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
    ui.Option3 = option(ui.Frame6, "Option3", QStringLiteral("Save results to this folder:"),
                        fromTwips(240, 300, 3615, 255));
    ui.Frame2 = frame(ui.Frame6, "Frame2", QString(), fromTwips(480, 510, 6840, 800));
    ui.Text3 = textBox(ui.Frame2, "Text3", QStringLiteral("Text3"), fromTwips(240, 300, 5670, 345));
    ui.PushButton3 = button(ui.Frame2, "PushButton3", QStringLiteral("..."), fromTwips(6000, 300, 600, 345));
    ui.Option4 = option(ui.Frame6, "Option4", QStringLiteral("Save results in folder of original file"),
                        fromTwips(240, 1395, 3615, 255));
    ui.Option3->setChecked(true);

    ui.PushButton2 =
        button(this, "PushButton2", QStringLiteral("Start Splitting"), fromTwips(8040, 5280, 7800, 405));
    ui.ProgressBar1 = place(new LiteralProgressBar(this), "ProgressBar1", fromTwips(8040, 5800, 7800, 405));
    ui.ProgressBar1->setRange(0, 100);
    ui.ProgressBar1->setValue(0);
    ui.ProgressBar1->setTextVisible(true);
    ui.ProgressBar1->setAlignment(Qt::AlignCenter);
    ui.ProgressBar1->setFormat(QStringLiteral("Progress Bar"));
}

// The mouse-over rule: push buttons show the hand, the window and these controls the arrow; the others
// (Option3, Option4, Slider1, ProgressBar1) leave the pointer as it is.
void MainWindow::setPointerRules() {
    const Form1Controls& ui = m_ui;
    watchPointer(this, PointerRule::Default);
    for (QWidget* w : {ui.PushButton1, ui.PushButton2, ui.PushButton3, ui.PushButton4, ui.PushButton5,
                       ui.PushButton6, ui.PushButton7, ui.PushButton8})
        watchPointer(w, PointerRule::Hand);
    for (QWidget* w : framesAndLabels() + widgets({ui.ListView1, ui.Option1, ui.Option2, ui.Option21,
                                                   ui.Option22, ui.Text3, ui.txtRows, ui.txtCols}))
        watchPointer(w, PointerRule::Default);
    for (QWidget* w : widgets({ui.Option3, ui.Option4, ui.Slider1, ui.ProgressBar1}))
        watchPointer(w, PointerRule::Unchanged);
    // The list's own parts (viewport, header, scroll bars) are the list as far as the pointer goes.
    for (QWidget* part : ui.ListView1->findChildren<QWidget*>()) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

// Frames and labels hold places in the order but never take the focus, so only the controls that do are
// chained. The progress bar takes no focus either.
void MainWindow::setTabOrderOfControls() {
    const Form1Controls& ui = m_ui;
    const QList<QWidget*> order = {ui.ListView1,   ui.PushButton1, ui.PushButton4, ui.PushButton2,
                                   ui.PushButton5, ui.PushButton6, ui.Slider1,     ui.Option21,
                                   ui.Option22,    ui.PushButton8, ui.Option1,     ui.Option2,
                                   ui.PushButton7, ui.txtRows,     ui.txtCols,     ui.Option4,
                                   ui.Option3,     ui.Text3,       ui.PushButton3};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    for (QWidget* w : framesAndLabels() + widgets({ui.ProgressBar1}))
        w->setFocusPolicy(Qt::NoFocus);
}

void MainWindow::setControlBackgrounds(const QColor& colour) {
    const Form1Controls& ui = m_ui;
    setBackground(this, colour);
    for (QWidget* w : framesAndLabels() +
                          widgets({ui.Option1, ui.Option2, ui.Option21, ui.Option22, ui.Option3, ui.Option4}))
        setBackground(w, colour);
}

QList<QWidget*> MainWindow::framesAndLabels() const {
    const Form1Controls& ui = m_ui;
    return widgets(
        {ui.Frame1, ui.Frame2, ui.Frame3, ui.Frame4, ui.Frame5, ui.Frame6, ui.Label1_0, ui.Label1_1});
}

void MainWindow::showCentred() {
    // The frame's size is known once the window is shown (where the platform tells it at all).
    show();
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect centred(QPoint(), frameGeometry().size());
        centred.moveCenter(s->availableGeometry().center());
        move(centred.topLeft());
    }
}

void MainWindow::setMousePointer(int value) {
    m_pointer = value;
    if (value == BusyPointer)
        m_busyCursor->show();
    else
        m_busyCursor->hide();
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

void MainWindow::setCustomPointerImage(const std::optional<QCursor>& cursor) {
    m_customPointer = cursor;
    if (m_pointer == CustomPointer)
        setMousePointer(CustomPointer);
}

void MainWindow::watchPointer(QWidget* control, PointerRule rule) {
    m_pointerRules.insert(control, rule);
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

// A disabled control has no mouse-move handling of its own: the move belongs to the nearest enabled control
// that holds it, so a push button in a disabled frame shows no hand.
QWidget* MainWindow::ruleOwnerOf(QWidget* widget) const {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (m_pointerRules.contains(w) && w->isEnabled())
            return w;
        if (w == this)
            break;
    }
    return nullptr;
}

QWidget* MainWindow::ruleOwnerAt(QWidget* watched, const QPoint& localPos) const {
    QWidget* hit = watched->childAt(localPos);
    return ruleOwnerOf(hit ? hit : watched);
}

void MainWindow::applyMouseOverRule(QWidget* control) {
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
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

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

// Closing the window ends the program at once, also while a long operation waits further up the call chain
// inside a nested event loop: returning would let that operation carry on with a window that is gone. Every
// setting was written when it changed, so there is nothing to save. The exit clean-up kills a converter still
// running and removes the temporary tiles and folders of the picture being cut (tiles already in place stay),
// flushes the standard streams, and the system closes the open files.
void MainWindow::Form_Unload() {
    ExitCleanup::exitNow(EXIT_SUCCESS);
}

} // namespace tessarine

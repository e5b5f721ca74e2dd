// The main window's make-up (every control's kind, place, caption, font and colours, the tab order, the
// option groups, the fixed size), the pointer rules, the progress bar's text, and the end of the program when
// the window is closed, also in the middle of a long operation.
#include "app/mainwindow.h"
#include "app/progressbarsink.h"
#include "joblist/joblistview.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cstdio>

using namespace tessarine;

namespace {

// Searches the whole widget tree under the window, as findChild does by default, and returns null
// when no child has that name; controlsAtTheirPlaces turns a null result into a failed QVERIFY
// before anything dereferences it.
QWidget* control(const MainWindow& window, const QString& name) {
    return window.findChild<QWidget*>(name);
}

// Reads the visible caption from wherever each widget kind keeps it: a button's text, a group
// box's title, a label's or line edit's text, or the progress bar's formatted text. Any other
// widget, such as the list or the slider, yields an empty string, which is why their table rows
// expect "".
QString captionOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<const QProgressBar*>(w))
        return p->text();
    return QString();
}

// Maps a widget to the short kind names used in the data table. JobListView is tried first so the
// list is named before any broader check can match it. Unknown widgets get "?", which matches no
// row, so the kind comparison fails.
QString kindOf(const QWidget* w) {
    if (qobject_cast<const JobListView*>(w))
        return QStringLiteral("list");
    if (qobject_cast<const QPushButton*>(w))
        return QStringLiteral("button");
    if (qobject_cast<const QRadioButton*>(w))
        return QStringLiteral("option");
    if (qobject_cast<const QGroupBox*>(w))
        return QStringLiteral("frame");
    if (qobject_cast<const QLabel*>(w))
        return QStringLiteral("label");
    if (qobject_cast<const QLineEdit*>(w))
        return QStringLiteral("text");
    if (qobject_cast<const QSlider*>(w))
        return QStringLiteral("slider");
    if (qobject_cast<const QProgressBar*>(w))
        return QStringLiteral("progress");
    return QStringLiteral("?");
}

// The child process of unloadEndsTheProgramDuringALongOperation: a window is closed by a timer while a long
// operation runs its own nested event processing. Exit code 0 with "closing" printed is the expected end;
// "still running" means the operation went on after the close.
int runUnloadChild() {
    MainWindow window;
    window.show();
    // The timer is parented to the window, so it cannot fire once the window is gone. It fires 100
    // ms in, while the loop below is already pumping events, so the close arrives inside event
    // processing that the close itself did not start.
    QTimer::singleShot(100, &window, [&window] {
        std::printf("closing\n");
        window.close();
    });
    QElapsedTimer clock;
    clock.start();
    // The loop never checks whether the window is still open. It runs for up to five seconds,
    // sleeping 5 ms per turn, so only an exit caused by the close can end the process earlier.
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    // Exit code 3 differs from the 0 the parent expects, so its exit-code check fails as well as
    // its output check.
    std::printf("still running\n");
    return 3;
}

} // namespace

// QTest runs the private slots in declaration order. Each _data slot supplies the rows for the
// slot with the same base name.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void fontsAndColours();
    void listTooltip();
    void fixedSizeWindowWithMinimizeButtonOnly();
    void tabOrder();
    void optionGroupsAreExclusivePerFrame();
    void disabledFrameDisablesWhatItHolds();
    void pointerValuesShowTheirCursors();
    void mouseOverRule();
    void hourglassShowsOverEveryControl();
    void progressBarShowsTextsAsTheyAre();
    void unloadEndsTheProgramDuringALongOperation();
};

// The container column is the object name of the parent widget, so a nested control's rectangle is
// relative to its frame. For example, Label1_0 at 240,345 lies inside Frame1, not inside the
// window.
void TestMainWindow::controlsAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");

    // Each row is tagged with the control's name, so a failing row names its control in the test
    // output.
    const auto row = [](const char* name, const char* kind, const char* container, const char* caption, int l,
                        int t, int w, int h) {
        QTest::newRow(name) << QString(name) << QString(kind) << QString(container) << QString(caption)
                            << QRect(l, t, w, h);
    };
    row("ListView1", "list", "Form1", "", 120, 120, 7800, 4200);
    row("PushButton1", "button", "Form1", "Add JPG File(s)", 120, 4410, 3840, 405);
    row("PushButton4", "button", "Form1", "Add All JPG File(s) In Folder", 4080, 4410, 3840, 405);
    row("PushButton5", "button", "Form1", "Clear List", 120, 4920, 3840, 405);
    row("PushButton6", "button", "Form1", "Load Sample/Example Files", 4080, 4920, 3840, 405);
    row("Frame1", "frame", "Form1", "Row and Column Option", 120, 5415, 7800, 795);
    row("Label1_0", "label", "Frame1", "Rows:", 240, 345, 525, 225);
    row("txtRows", "text", "Frame1", "2", 850, 300, 780, 345);
    row("Label1_1", "label", "Frame1", "Columns:", 1840, 345, 795, 225);
    row("txtCols", "text", "Frame1", "3", 2760, 300, 780, 345);
    row("Frame5", "frame", "Form1", "Split Method Option", 8040, 45, 7800, 1095);
    row("Option2", "option", "Frame5", "Fast Method", 240, 300, 3315, 255);
    row("Option1", "option", "Frame5", "Slow Method", 240, 650, 1455, 255);
    row("PushButton7", "button", "Frame5", "?", 6720, 270, 600, 405);
    row("Frame3", "frame", "Form1", "Output JPG Quality Option", 8040, 1215, 7800, 2055);
    row("Option21", "option", "Frame3", "Smart-Detect", 240, 300, 1515, 255);
    row("Option22", "option", "Frame3", "Fixed Quality:", 240, 650, 1455, 255);
    row("PushButton8", "button", "Frame3", "?", 6720, 270, 600, 405);
    // Frame4 sits inside Frame3 and its title shows the slider value as a percentage. "0%" is the
    // caption of a freshly built window before any value has been applied.
    row("Frame4", "frame", "Frame3", "0%", 480, 960, 6840, 885);
    row("Slider1", "slider", "Frame4", "", 120, 240, 6600, 540);
    row("Frame6", "frame", "Form1", "Save Option", 8040, 3345, 7800, 1815);
    row("Option3", "option", "Frame6", "Save results to this folder:", 240, 300, 3615, 255);
    // Frame2 has no title. It only groups the folder box and its "..." button, so that disabling
    // the frame disables both.
    row("Frame2", "frame", "Frame6", "", 480, 510, 6840, 800);
    row("Text3", "text", "Frame2", "Text3", 240, 300, 5670, 345);
    row("PushButton3", "button", "Frame2", "...", 6000, 300, 600, 345);
    row("Option4", "option", "Frame6", "Save results in folder of original file", 240, 1395, 3615, 255);
    row("PushButton2", "button", "Form1", "Start Splitting", 8040, 5280, 7800, 405);
    // For the progress bar, captionOf returns text(), so this row checks that the bar shows this
    // literal caption rather than a percentage.
    row("ProgressBar1", "progress", "Form1", "Progress Bar", 8040, 5800, 7800, 405);
}

void TestMainWindow::controlsAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    // A fresh, never-shown window is used for each row, so the geometry is the one set by the
    // code, with no window manager involved.
    MainWindow window;
    QWidget* w = control(window, name);
    QVERIFY(w);
    QCOMPARE(kindOf(w), kind);
    QCOMPARE(w->parentWidget()->objectName(), container);
    QCOMPARE(captionOf(w), caption);
    // Twips become pixels at 15 per pixel, rounded field by field. For example, 4410 becomes 294,
    // 405 becomes 27 and 7800 becomes 520. Width and height are converted on their own, not
    // derived from converted edges.
    const auto px = [](int t) { return qRound(t / 15.0); };
    QCOMPARE(w->geometry(), QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
}

void TestMainWindow::fontsAndColours() {
    MainWindow window;
    const Form1Controls& ui = window.ui();
    QCOMPARE(window.font().family(), QStringLiteral("Arial"));
    QCOMPARE(window.font().pointSizeF(), 9.0);
    QVERIFY(window.font().bold());
    for (QWidget* w : std::initializer_list<QWidget*>{ui.ListView1, ui.Frame3, ui.Label1_1, ui.Option22,
                                                      ui.Text3, ui.ProgressBar1}) {
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w->font().pointSizeF(), 9.0);
        QVERIFY(w->font().bold());
    }
    // Buttons carry their own larger size, 11.25 points, so they do not take the 9-point window
    // font that the controls above inherit.
    for (QPushButton* b : {ui.PushButton1, ui.PushButton2, ui.PushButton3, ui.PushButton4, ui.PushButton5,
                           ui.PushButton6, ui.PushButton7, ui.PushButton8}) {
        QCOMPARE(b->font().family(), QStringLiteral("Arial"));
        QCOMPARE(b->font().pointSizeF(), 11.25);
        QVERIFY(b->font().bold());
    }
    // White window, frames, option buttons and labels, each painting its own background.
    QVERIFY(window.autoFillBackground());
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::white));
    for (QWidget* w : std::initializer_list<QWidget*>{ui.Frame1, ui.Frame2, ui.Frame4, ui.Label1_0,
                                                      ui.Option1, ui.Option3}) {
        QVERIFY(w->autoFillBackground());
        // The Window role is what the filled background paints with, so autofill alone is not
        // enough: the role must point at the white colour.
        QCOMPARE(w->backgroundRole(), QPalette::Window);
        QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));
    }
    // Text boxes keep the system's window colour.
    const QColor base = QApplication::palette().color(QPalette::Base);
    for (QLineEdit* e : {ui.txtRows, ui.txtCols, ui.Text3})
        QCOMPARE(e->palette().color(QPalette::Base), base);
}

void TestMainWindow::listTooltip() {
    MainWindow window;
    QCOMPARE(window.ui().ListView1->toolTip(),
             QStringLiteral(
                 "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                 "of window to reveal full names."));
}

void TestMainWindow::fixedSizeWindowWithMinimizeButtonOnly() {
    MainWindow window;
    // "Form1" is the container name that controlsAtTheirPlaces expects for top-level controls.
    QCOMPARE(window.objectName(), QStringLiteral("Form1"));
    QCOMPARE(window.size(), QSize(1064, 422));
    QCOMPARE(window.minimumSize(), QSize(1064, 422));
    // Equal minimum and maximum sizes are what make the window fixed-size, independent of the
    // missing maximize hint.
    QCOMPARE(window.maximumSize(), QSize(1064, 422));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    window.showCentred();
    // Geometry is read only after exposure, because before that the window manager may not yet
    // have placed or framed the window.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1064, 422));
    const QRect screen = window.screen()->availableGeometry();
    // Centred within the width of the platform's window frame.
    QVERIFY(qAbs(window.frameGeometry().center().x() - screen.center().x()) <= 4);
    QVERIFY(qAbs(window.frameGeometry().center().y() - screen.center().y()) <= 4);
}

void TestMainWindow::tabOrder() {
    MainWindow window;
    const Form1Controls& ui = window.ui();
    QStringList order;
    // Walks the focus chain starting at the list until it comes back around to the list. Only
    // widgets that accept tab focus and have an object name are kept, so unnamed internal widgets
    // are skipped.
    QWidget* w = ui.ListView1;
    do {
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != ui.ListView1);
    // The window itself is in the chain and accepts focus, so it is removed before the comparison.
    order.removeAll(QStringLiteral("Form1"));
    // The order does not follow screen position. PushButton2 comes right after PushButton4, and
    // the slider comes before the option buttons of its own frame.
    QCOMPARE(order, (QStringList{"ListView1", "PushButton1", "PushButton4", "PushButton2", "PushButton5",
                                 "PushButton6", "Slider1", "Option21", "Option22", "PushButton8", "Option1",
                                 "Option2", "PushButton7", "txtRows", "txtCols", "Option4", "Option3",
                                 "Text3", "PushButton3"}));
    // Frames and labels must refuse focus entirely, so tabbing never stops on them.
    for (QWidget* never : std::initializer_list<QWidget*>{ui.Frame1, ui.Frame2, ui.Frame3, ui.Frame4,
                                                          ui.Frame5, ui.Frame6, ui.Label1_0, ui.Label1_1})
        QCOMPARE(never->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::optionGroupsAreExclusivePerFrame() {
    MainWindow window;
    // The window is shown because simulated mouse clicks need an exposed widget to land on.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Form1Controls& ui = window.ui();
    // These are the defaults: the first-listed option of each of the three frames.
    QVERIFY(ui.Option2->isChecked() && ui.Option21->isChecked() && ui.Option3->isChecked());
    // The option buttons are 255 twips, that is 17 pixels, tall. The point (6,8) hits the
    // indicator near the left edge at mid-height.
    QTest::mouseClick(ui.Option1, Qt::LeftButton, {}, QPoint(6, 8));
    // Only the partner in the same frame changes; the selections in the other two frames stay as
    // they were.
    QVERIFY(ui.Option1->isChecked() && !ui.Option2->isChecked());
    QVERIFY(ui.Option21->isChecked() && ui.Option3->isChecked());
    QTest::mouseClick(ui.Option22, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(ui.Option22->isChecked() && !ui.Option21->isChecked());
    QVERIFY(ui.Option1->isChecked() && ui.Option3->isChecked());
    QTest::mouseClick(ui.Option4, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(ui.Option4->isChecked() && !ui.Option3->isChecked());
    QVERIFY(ui.Option1->isChecked() && ui.Option22->isChecked());
}

void TestMainWindow::disabledFrameDisablesWhatItHolds() {
    MainWindow window;
    const Form1Controls& ui = window.ui();
    // Only the frames are disabled. The children report disabled because they inherit it from
    // their parent.
    ui.Frame2->setEnabled(false);
    QVERIFY(!ui.Text3->isEnabled());
    QVERIFY(!ui.PushButton3->isEnabled());
    ui.Frame3->setEnabled(false);
    QVERIFY(!ui.Slider1->isEnabled());
    QVERIFY(!ui.Option22->isEnabled());
    // Re-enabling the frame brings the slider back, which shows that nothing disabled the child on
    // its own.
    ui.Frame3->setEnabled(true);
    QVERIFY(ui.Slider1->isEnabled());
}

void TestMainWindow::pointerValuesShowTheirCursors() {
    MainWindow window;
    // mousePointer() returns an int, so the enum values are compared through int().
    QCOMPARE(window.mousePointer(), int(DefaultPointer));
    window.setMousePointer(BusyPointer);
    QVERIFY(window.isBusy());
    QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
    window.setMousePointer(CustomPointer);
    // Until an image is supplied, the custom pointer shows as the arrow.
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QPixmap hand(16, 16);
    hand.fill(Qt::black);
    window.setCustomPointerImage(QCursor(hand, 1, 2));
    // Once an image is set, the cursor becomes a bitmap cursor whose hot spot is taken from the
    // QCursor given.
    QCOMPARE(window.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(window.cursor().hotSpot(), QPoint(1, 2));
    window.setMousePointer(DefaultPointer);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

void TestMainWindow::mouseOverRule() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Form1Controls& ui = window.ui();
    // The point (-1,-1) stands for "the widget's centre". Events are processed after each move, so
    // the enter and move handlers have updated the pointer before the caller checks it.
    const auto over = [](QWidget* w, QPoint at = QPoint(-1, -1)) {
        QTest::mouseMove(w, at == QPoint(-1, -1) ? w->rect().center() : at);
        QCoreApplication::processEvents();
    };
    // Push buttons (also those inside frames) show the custom pointer.
    for (QPushButton* b : {ui.PushButton1, ui.PushButton2, ui.PushButton3, ui.PushButton4, ui.PushButton5,
                           ui.PushButton6, ui.PushButton7, ui.PushButton8}) {
        // The pointer is first parked over a text box, so every button must switch it from Default
        // to Custom, rather than finding Custom already left there by the previous button.
        over(ui.txtRows);
        QCOMPARE(window.mousePointer(), int(DefaultPointer));
        over(b);
        QCOMPARE(window.mousePointer(), int(CustomPointer));
    }
    // The window, frames, labels, the four option buttons, the text boxes and the list restore the arrow.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui.Frame1, ui.Frame2, ui.Frame3, ui.Frame5, ui.Label1_0, ui.Label1_1, ui.Option1, ui.Option2,
             ui.Option21, ui.Option22, ui.Text3, ui.txtRows, ui.txtCols, ui.ListView1->viewport(), &window}) {
        // Starting from Custom each time proves that w itself restores the default pointer.
        over(ui.PushButton1);
        QCOMPARE(window.mousePointer(), int(CustomPointer));
        // Frames and the window are touched at an empty spot of their own.
        over(w, qobject_cast<QGroupBox*>(w) ? QPoint(w->width() - 3, w->height() - 3)
                : w == &window              ? QPoint(1060, 418)
                                            : w->rect().center());
        // The object name is passed as the failure message, so a failing iteration names its
        // widget.
        QVERIFY2(window.mousePointer() == DefaultPointer, qPrintable(w->objectName()));
    }
    // Option3, Option4, Slider1 and ProgressBar1 leave the pointer as it is, even inside frames that restore
    // it.
    for (QWidget* w : std::initializer_list<QWidget*>{ui.Option3, ui.Option4, ui.Slider1, ui.ProgressBar1}) {
        // PushButton2 sets Custom first, and the check then shows that moving over w leaves it
        // unchanged.
        over(ui.PushButton2);
        over(w);
        QVERIFY2(window.mousePointer() == CustomPointer, qPrintable(w->objectName()));
    }
    // A push button in a disabled frame cannot be pressed and shows no hand: the frame around it decides.
    ui.Frame2->setEnabled(false);
    // PushButton1 sets Custom first, so the Default seen over PushButton3 must come from the
    // disabled frame restoring it.
    over(ui.PushButton1);
    over(ui.PushButton3);
    QCOMPARE(window.mousePointer(), int(DefaultPointer));
    ui.Frame2->setEnabled(true);
    // The text box resets the pointer to Default, so the Custom that follows comes from the button
    // in the re-enabled frame.
    over(ui.Text3);
    over(ui.PushButton3);
    QCOMPARE(window.mousePointer(), int(CustomPointer));

    // The hourglass of a long operation is never replaced.
    window.setMousePointer(BusyPointer);
    // Each control here would otherwise set Custom or Default. The loop checks both the stored
    // pointer value and the cursor shape actually shown.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.PushButton1, ui.Frame1, ui.PushButton7, ui.txtCols}) {
        over(w);
        QCOMPARE(window.mousePointer(), int(BusyPointer));
        QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
    }
}

// While long work runs, the hourglass shows over every control, also over those with a pointer of their own
// (the text boxes' I-beam, a cursor a control sets meanwhile). Afterwards each control shows its own again.
void TestMainWindow::hourglassShowsOverEveryControl() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Form1Controls& ui = window.ui();
    // findChildren is recursive and includes internal widgets such as the list's viewport, but not
    // the window itself, which is why the window is appended.
    QList<QWidget*> everything = window.findChildren<QWidget*>();
    everything << &window;
    // Takes a snapshot of every widget's current cursor shape, keyed by widget, so a whole state
    // can be compared at once.
    const auto shapes = [&] {
        QHash<QWidget*, Qt::CursorShape> shapeOf;
        for (QWidget* w : everything)
            shapeOf.insert(w, w->cursor().shape());
        return shapeOf;
    };
    // Outside long work the text boxes keep the I-beam of a text field.
    for (QLineEdit* box : {ui.txtRows, ui.txtCols, ui.Text3})
        QCOMPARE(box->cursor().shape(), Qt::IBeamCursor);
    // The snapshot is taken after the window is shown, so it holds the shapes each control
    // normally shows.
    const QHash<QWidget*, Qt::CursorShape> before = shapes();

    window.setMousePointer(BusyPointer);
    // The object name and class name are used as the failure message, because many internal
    // widgets have no name.
    for (QWidget* w : everything)
        QVERIFY2(w->cursor().shape() == Qt::WaitCursor,
                 qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
    // A pointer a control sets or drops while the hourglass shows waits for the end of the work.
    ui.txtCols->setCursor(Qt::CrossCursor);
    ui.ListView1->viewport()->setCursor(Qt::PointingHandCursor);
    // The cursor is dropped here during the hourglass, so afterwards txtRows must not return to
    // the I-beam it had before.
    ui.txtRows->unsetCursor();
    for (QWidget* w : std::initializer_list<QWidget*>{ui.txtCols, ui.ListView1->viewport(), ui.txtRows})
        QCOMPARE(w->cursor().shape(), Qt::WaitCursor);
    // The mouse-over rule leaves it in place over a text box too.
    QTest::mouseMove(ui.Text3, ui.Text3->rect().center());
    QCoreApplication::processEvents();
    QCOMPARE(ui.Text3->cursor().shape(), Qt::WaitCursor);

    window.setMousePointer(DefaultPointer);
    // After the work ends, every widget shows its snapshot shape except the three changed during
    // it. Those show what was set or dropped, and txtRows, whose cursor was unset, shows the plain
    // arrow.
    QHash<QWidget*, Qt::CursorShape> expected = before;
    expected[ui.txtCols] = Qt::CrossCursor;
    expected[ui.ListView1->viewport()] = Qt::PointingHandCursor;
    expected[ui.txtRows] = Qt::ArrowCursor;
    QCOMPARE(shapes(), expected);
    QCOMPARE(ui.Text3->cursor().shape(), Qt::IBeamCursor);
    // The hand of the push buttons works as before.
    window.setMousePointer(CustomPointer);
    // The push button follows the window's custom pointer, while the text box keeps its I-beam.
    QCOMPARE(ui.PushButton1->cursor().shape(), window.cursor().shape());
    QCOMPARE(ui.Text3->cursor().shape(), Qt::IBeamCursor);
}

void TestMainWindow::progressBarShowsTextsAsTheyAre() {
    MainWindow window;
    QProgressBar* bar = window.ui().ProgressBar1;
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));
    // The sink wraps the existing bar and reads its current caption, so nothing is reset when the
    // sink is created.
    ProgressBarSink sink(bar);
    QCOMPARE(sink.text(), QStringLiteral("Progress Bar"));
    sink.setValue(40);
    // The text contains QProgressBar format placeholders (%p, %v, %m, %%). The bar and the sink
    // must both return it verbatim, without the format substituting the value or range.
    sink.setText(QStringLiteral("Processing: 100%p %v %m %%.jpg"));
    QCOMPARE(bar->text(), QStringLiteral("Processing: 100%p %v %m %%.jpg"));
    QCOMPARE(sink.text(), QStringLiteral("Processing: 100%p %v %m %%.jpg"));
    QCOMPARE(sink.value(), 40);
    // A value above the maximum is clamped: 250 reads back as 100.
    sink.setValue(250);
    QCOMPARE(sink.value(), 100);
}

void TestMainWindow::unloadEndsTheProgramDuringALongOperation() {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable makes main take the runUnloadChild branch, and the offscreen platform lets the
    // child run without a display.
    env.insert(QStringLiteral("TESSARINE_UNLOAD_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // The child is this same test executable started again.
    child.start(QCoreApplication::applicationFilePath(), {});
    // The 30-second limit is well above the child's five-second loop, so a timeout means the child
    // hung rather than merely ran on.
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // NormalExit rules out a crash. The output is checked before the exit code, so a failure
    // prints what the child wrote.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(out.contains(QStringLiteral("closing")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("still running")), qPrintable(out));
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char* argv[]) {
    // The application object must exist before any widget, both in the child branch and for the
    // tests.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TESSARINE_UNLOAD_CHILD"))
        return runUnloadChild();
    TestMainWindow test;
    // Records the source directory so data-file lookups made relative to the source resolve. qExec
    // then parses argc and argv for test selection.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"

// The grid preview in the whole program: opened with Space or the list's context menu, what it draws (cut
// lines, tile numbers, shaded strips, read back from the drawn image of the offscreen window), its status
// line, the live redraw when the options change, pictures that cannot be loaded and turned pictures. Opening
// it changes nothing in the list, the settings or the files.
#include "app/previewcanvas.h"
#include "app/previewwindow.h"
#include "engine/run/gridplan.h"
#include "joblist/joblistview.h"
#include "support/appfixture.h"
#include "support/contextmenu.h"
#include "support/jpegfixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tessarine;

namespace {

// A picture of one flat colour, so that anything drawn over it stands out.
QString flatPicture(const QString& path, int width, int height, const QColor& colour = QColor(128, 128, 128))
{
    // The image is filled with a single colour before it is written as a JPEG, so every pixel the
    // canvas draws over it differs from the picture; the default grey is the colour isPictureGrey
    // tests for.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return test::writeTestJpeg(path, image);
}

// JPEG coding moves a flat colour a little, so the tolerance of 16 keeps untouched picture pixels
// counting as grey, while cut lines, shading and label boxes fall outside it.
bool isPictureGrey(const QColor& c)
{
    return test::coloursNear(c, QColor(128, 128, 128), 16);
}

// True when a light pixel (a label's box) lies within a few pixels above or below the point.
bool lightNear(const QImage& image, const QPoint& at)
{
    // Thirteen rows are searched, from 6 above to 6 below the point, so a label whose box does not
    // sit exactly on the cell's centre row is still found; lightness above 200 tells the box from
    // the grey at 128.
    for (int dy = -6; dy <= 6; ++dy)
        if (image.pixelColor(at + QPoint(0, dy)).lightness() > 200)
            return true;
    return false;
}

} // namespace

// Every test starts the program through start(), opens the preview by pressing Space in the list,
// waits for the picture to load, and then reads the status text and the canvas drawn back as an
// image; init and cleanup give each test a fresh fixture and temporary folder.
class TestPreviewWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drawnGrid_data();
    void drawnGrid();
    void hoverNamesTheTile();
    void redrawnWhenOptionsChange();
    void pictureThatCannotBeLoaded_data();
    void pictureThatCannotBeLoaded();
    void turnedPicture_data();
    void turnedPicture();
    void spaceOpensAndChangesNothing();
    void contextMenuOpensTheEntry();
    void anotherEntryReplacesThePicture();
    void escapeCloses();
    void finerPictureWhenEnlarged();
    void opensWhileBusy();

private:
    // Starts the program with the pictures in the list, entry `select` selected, the output folder set to an
    // empty folder of the test's, and rows x cols.
    void start(const QStringList& pictures, int select, const QString& rows = QStringLiteral("2"),
               const QString& cols = QStringLiteral("3"));
    void pressSpace();
    bool waitForPicture();
    QImage drawn() const;
    // The drawn image's point for a picture coordinate.
    QPoint onScreen(double x, double y) const;
    QString hoverAt(double x, double y);

    // m_preview points at the preview owned by the fixture's app, so it is valid only between
    // start() and cleanup().
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_out;
    PreviewWindow* m_preview = nullptr;
};

// The output folder is made and left empty, so a test can check that opening the preview wrote
// nothing into it.
void TestPreviewWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_out));
    m_fixture = std::make_unique<AppFixture>();
}

// The pointer is cleared and the fixture, which holds the window it pointed to, is dropped before
// the temporary folder that holds the pictures.
void TestPreviewWindow::cleanup()
{
    m_preview = nullptr;
    m_fixture.reset();
    m_dir.reset();
}

// Positions are counted from 1, as selectPosition(2) selecting b.jpg shows; a select of 0 or less
// leaves nothing selected. The fixed 700 x 520 size makes the picture's place on the canvas the
// same from run to run.
void TestPreviewWindow::start(const QStringList& pictures, int select, const QString& rows,
                              const QString& cols)
{
    m_fixture->start();
    const Form1Controls& ui = m_fixture->ui();
    ui.Text3->setText(m_out + QLatin1Char('/'));
    ui.txtRows->setText(rows);
    ui.txtCols->setText(cols);
    for (const QString& picture : pictures)
        ui.ListView1->appendEntry(picture);
    if (select > 0)
        ui.ListView1->selectPosition(select);
    m_preview = &m_fixture->app->preview();
    m_preview->resize(700, 520);
}

void TestPreviewWindow::pressSpace()
{
    // The key goes to the job list, which opens the preview for its selected entry.
    QTest::keyClick(m_fixture->ui().ListView1, Qt::Key_Space);
}

// Polls every 5 ms for up to 10 seconds while the picture loads, then handles the pending events
// once more so that the finished picture is drawn; it returns false when loading is still going on
// after the wait.
bool TestPreviewWindow::waitForPicture()
{
    QElapsedTimer waited;
    waited.start();
    while (m_preview->isLoading() && waited.elapsed() < 10000)
        QTest::qWait(5);
    QApplication::processEvents();
    return !m_preview->isLoading();
}

QImage TestPreviewWindow::drawn() const
{
    // grab() renders the canvas into a pixmap even when the window is not on a real screen, so
    // pixels can be read back from it.
    return m_preview->canvas()->grab().toImage();
}

// One scale, taken from the widths of the drawn rectangle and of the planned picture, serves both
// axes: if a 600-pixel-wide picture were drawn 300 pixels wide from x 10, x 200 would map to 10 +
// 200 * 0.5 = 110.
QPoint TestPreviewWindow::onScreen(double x, double y) const
{
    const QRectF r = m_preview->canvas()->pictureRect();
    const double scale = r.width() / m_preview->plan()->pictureWidth();
    return QPoint(int(std::lround(r.left() + x * scale)), int(std::lround(r.top() + y * scale)));
}

// A move with no button pressed is sent straight to the canvas, so the status line has already
// been updated when it is read back on the next line.
QString TestPreviewWindow::hoverAt(double x, double y)
{
    PreviewCanvas* canvas = m_preview->canvas();
    const QPoint at = onScreen(x, y);
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    return m_preview->statusText();
}

// In the fast rows (Option1 unchecked) a cell is width / cols and height / rows rounded down, and
// the tiles are numbered from 0001: 610 / 3 = 203 gives cuts at 203, 406 and 609, leaving a
// 1-pixel strip, while 600 / 3 = 200 gives cuts only at 200 and 400, because no line is drawn
// along the picture's border. The slow row spreads 610 as 203 + 204 + 203 and 433 as 217 + 216,
// leaves no strip, and numbers the tiles from 0000.
void TestPreviewWindow::drawnGrid_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QList<int>>("cutsAcross"); // x of the vertical cut lines
    QTest::addColumn<QList<int>>("cutsDown");   // y of the horizontal ones
    QTest::addColumn<int>("rightStrip");
    QTest::addColumn<int>("bottomStrip");
    QTest::addColumn<QString>("status");

    QTest::newRow("fast, even")
        << false << 600 << 400 << "2"
        << "3" << QList<int>{200, 400} << QList<int>{200} << 0 << 0
        << "600 x 400 pixels  ·  cells 200 x 200 pixels  ·  6 tiles  ·  OUT/pic_0001.jpg to "
           "OUT/pic_0006.jpg";
    QTest::newRow("fast, strips")
        << false << 610 << 433 << "2"
        << "3" << QList<int>{203, 406, 609} << QList<int>{216, 432} << 1 << 1
        << "610 x 433 pixels  ·  cells 203 x 216 pixels  ·  6 tiles  ·  OUT/pic_0001.jpg to "
           "OUT/pic_0006.jpg  ·  in no tile: 1 px at the right, 1 px at the bottom";
    QTest::newRow("fast, wide strip")
        << false << 500 << 300 << "1"
        << "3" << QList<int>{166, 332, 498} << QList<int>{} << 2 << 0
        << "500 x 300 pixels  ·  cells 166 x 300 pixels  ·  3 tiles  ·  "
           "OUT/pic_0001.jpg to OUT/pic_0003.jpg  ·  in no tile: 2 px at the right";
    QTest::newRow("fast, tall strip")
        << false << 300 << 503 << "4"
        << "1" << QList<int>{} << QList<int>{125, 250, 375, 500} << 0 << 3
        << "300 x 503 pixels  ·  cells 300 x 125 pixels  ·  4 tiles  ·  "
           "OUT/pic_0001.jpg to OUT/pic_0004.jpg  ·  in no tile: 3 px at the bottom";
    QTest::newRow("slow, spread")
        << true << 610 << 433 << "2"
        << "3" << QList<int>{203, 407} << QList<int>{217} << 0 << 0
        << "610 x 433 pixels  ·  cells 203 to 204 x 216 to 217 pixels  ·  6 tiles  ·  "
           "OUT/pic_0000.jpg to OUT/pic_0005.jpg";
    QTest::newRow("one tile")
        << false << 200 << 100 << "1"
        << "1" << QList<int>{} << QList<int>{} << 0 << 0
        << "200 x 100 pixels  ·  cells 200 x 100 pixels  ·  1 tile  ·  OUT/pic_0001.jpg";
}

void TestPreviewWindow::drawnGrid()
{
    QFETCH(bool, slow);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QList<int>, cutsAcross);
    QFETCH(QList<int>, cutsDown);
    QFETCH(int, rightStrip);
    QFETCH(int, bottomStrip);
    QFETCH(QString, status);

    const QString picture = flatPicture(m_dir->filePath(QStringLiteral("pic.jpg")), width, height);
    start({picture}, 1, rows, cols);
    // Option1 checked selects the slow way of cutting, with its spread cells and numbering from
    // 0000.
    m_fixture->ui().Option1->setChecked(slow);
    pressSpace();
    QVERIFY(waitForPicture());
    QCOMPARE(m_preview->statusText(), QString(status).replace(QStringLiteral("OUT"), m_out));

    const QImage image = drawn();
    const QColor line = PreviewCanvas::cutLineColour();
    // The grid ends where the strips begin: in the strip rows 610 - 1 = 609 and 433 - 1 = 432,
    // which are also the last cut lines.
    const int gridRight = width - rightStrip;
    const int gridBottom = height - bottomStrip;
    // Every cut line where the split cuts, and the picture untouched half way between two of them.
    QList<int> across = cutsAcross;
    QList<int> down = cutsDown;
    int previous = 0;
    for (int x : across) {
        QCOMPARE(image.pixelColor(onScreen(x, 3)), line);
        QCOMPARE(image.pixelColor(onScreen(x, gridBottom - 3)), line);
        QVERIFY(isPictureGrey(image.pixelColor(onScreen((previous + x) / 2.0, 3))));
        previous = x;
    }
    previous = 0;
    for (int y : down) {
        QCOMPARE(image.pixelColor(onScreen(3, y)), line);
        QCOMPARE(image.pixelColor(onScreen(gridRight - 3, y)), line);
        QVERIFY(isPictureGrey(image.pixelColor(onScreen(3, (previous + y) / 2.0))));
        previous = y;
    }
    // No line along the picture's own border, where nothing is cut.
    if (rightStrip == 0)
        QVERIFY(isPictureGrey(image.pixelColor(onScreen(width - 1, 3))));
    if (bottomStrip == 0)
        QVERIFY(isPictureGrey(image.pixelColor(onScreen(3, height - 1))));

    // The strips that no tile holds are shaded all along: none of them shows the picture as it is.
    for (int i = 1; i < 10; ++i) {
        if (rightStrip > 0)
            QVERIFY(
                !isPictureGrey(image.pixelColor(onScreen(gridRight + rightStrip / 2.0, height * i / 10.0))));
        if (bottomStrip > 0)
            QVERIFY(!isPictureGrey(
                image.pixelColor(onScreen(gridRight * i / 10.0, gridBottom + bottomStrip / 2.0))));
    }

    // A number in every cell's centre: its label lies there, light on the grey picture.
    across.prepend(0);
    down.prepend(0);
    if (across.last() != gridRight)
        across.append(gridRight);
    if (down.last() != gridBottom)
        down.append(gridBottom);
    for (int r = 0; r + 1 < down.size(); ++r) {
        for (int c = 0; c + 1 < across.size(); ++c) {
            const QPoint centre = onScreen((across[c] + across[c + 1]) / 2.0, (down[r] + down[r + 1]) / 2.0);
            QVERIFY2(lightNear(image, centre),
                     qPrintable(QStringLiteral("no number in cell %1, %2").arg(r).arg(c)));
        }
    }
}

void TestPreviewWindow::hoverNamesTheTile()
{
    // With the default 2 x 3 grid, 601 x 403 gives cells of 200 x 201, leaving x 600 as a 1-pixel
    // strip at the right; the output name takes the text up to the first dot, so
    // "holiday.2020.jpg" gives holiday_0001.jpg.
    const QString picture = flatPicture(m_dir->filePath(QStringLiteral("holiday.2020.jpg")), 601, 403);
    start({picture}, 1);
    pressSpace();
    QVERIFY(waitForPicture());
    QCOMPARE(
        hoverAt(50, 50),
        QStringLiteral("Tile %1/holiday_0001.jpg: x 0 to 199, y 0 to 200 (200 x 201 pixels)").arg(m_out));
    // Picture point 450, 300 lies in the third column of the second band, so it names the sixth
    // tile, x 400 to 599 and y 201 to 401.
    QCOMPARE(hoverAt(450, 300),
             QStringLiteral("Tile %1/holiday_0006.jpg: x 400 to 599, y 201 to 401 (200 x 201 "
                            "pixels)")
                 .arg(m_out));
    // The right strip spans the picture's whole height, 0 to 402, though the bottom row 402 is
    // outside the grid as well.
    QCOMPARE(hoverAt(600, 100), QStringLiteral("In no tile: the strip at the right, x 600 to 600, y 0 to 402 "
                                               "(1 x 403 pixels)"));
    // Leaving the picture brings the summary back.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_preview->canvas(), &leave);
    QVERIFY(m_preview->statusText().startsWith(QStringLiteral("601 x 403 pixels")));
}

void TestPreviewWindow::redrawnWhenOptionsChange()
{
    const QString picture = flatPicture(m_dir->filePath(QStringLiteral("pic.jpg")), 600, 400);
    start({picture}, 1);
    pressSpace();
    QVERIFY(waitForPicture());
    const Form1Controls& ui = m_fixture->ui();
    const QColor line = PreviewCanvas::cutLineColour();

    // Rows: redrawn at once, without decoding the picture again.
    ui.txtRows->setText(QStringLiteral("4"));
    QVERIFY(!m_preview->isLoading());
    QCOMPARE(drawn().pixelColor(onScreen(3, 100)), line);
    QVERIFY(m_preview->statusText().contains(QStringLiteral("12 tiles")));
    // Columns the run would refuse: its own message over the picture, and no grid.
    ui.txtCols->setText(QStringLiteral("abc"));
    QCOMPARE(m_preview->plan()->refusal(), QStringLiteral("You must enter a valid column number."));
    QCOMPARE(m_preview->statusText(),
             QStringLiteral("600 x 400 pixels  ·  You must enter a valid column number."));
    QImage image = drawn();
    // The refusal is drawn in a light box over the middle of the picture, and the column cut at x
    // 200 disappears until a valid number comes back.
    QVERIFY(lightNear(image, onScreen(300, 200))); // the message's box
    QVERIFY(image.pixelColor(onScreen(200, 3)) != line);
    ui.txtCols->setText(QStringLiteral("3"));
    QCOMPARE(drawn().pixelColor(onScreen(200, 3)), line);

    // The method: numbers from 0000.
    ui.Option1->setChecked(true);
    QVERIFY(
        m_preview->statusText().endsWith(QStringLiteral("%1/pic_0000.jpg to %1/pic_0011.jpg").arg(m_out)));
    // The output place: the picture's own folder, then another chosen folder.
    ui.Option2->setChecked(true);
    ui.Option4->setChecked(true);
    QVERIFY(m_preview->statusText().endsWith(
        QStringLiteral("%1/pic_0001.jpg to %1/pic_0012.jpg").arg(m_dir->path())));
    ui.Option3->setChecked(true);
    ui.Text3->setText(QStringLiteral("/somewhere/else"));
    QVERIFY(m_preview->statusText().endsWith(
        QStringLiteral("/somewhere/else/pic_0001.jpg to /somewhere/else/pic_0012.jpg")));
    QVERIFY(!m_preview->isLoading());
}

void TestPreviewWindow::pictureThatCannotBeLoaded_data()
{
    // The text row has no fixed reason, so only the prefix and a reason of some length are
    // checked; the missing row never writes bad.jpg at all.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << "truncated"
                               << "Premature end of JPEG file";
    QTest::newRow("no picture") << "text"
                                << "";
    QTest::newRow("missing") << "missing"
                             << "The file does not exist or cannot be read.";
}

void TestPreviewWindow::pictureThatCannotBeLoaded()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString whole = test::writeTestJpeg(m_dir->filePath(QStringLiteral("whole.jpg")), 640, 480);
    QString picture = m_dir->filePath(QStringLiteral("bad.jpg"));
    if (kind == QStringLiteral("truncated"))
        test::writeTruncatedCopy(whole, picture, QFileInfo(whole).size() / 2);
    else if (kind == QStringLiteral("text"))
        test::writeBytes(picture, "this is no picture\n");
    start({picture}, 1);
    pressSpace();
    QVERIFY(waitForPicture());

    const QString status = m_preview->statusText();
    QVERIFY2(status.startsWith(QStringLiteral("Cannot preview this picture: ")), qPrintable(status));
    // The prefix "Cannot preview this picture: " is 29 characters long, so a length above 30 needs
    // a reason of at least two characters.
    QVERIFY2(status.size() > 30, qPrintable(status)); // with a reason
    if (!reason.isEmpty())
        QCOMPARE(status, QStringLiteral("Cannot preview this picture: ") + reason);
    QVERIFY(!m_preview->plan());
    // Nothing but the message is drawn: no picture, no grid.
    const QImage image = drawn();
    // Two points away from the middle of the canvas show only the background colour, which rules
    // out a picture drawn underneath.
    QCOMPARE(image.pixelColor(5, 5), PreviewCanvas::backgroundColour());
    QCOMPARE(image.pixelColor(image.width() / 4, image.height() - 10), PreviewCanvas::backgroundColour());
    // The options may still change: nothing is planned for a picture that is not there.
    m_fixture->ui().txtRows->setText(QStringLiteral("5"));
    QVERIFY(!m_preview->plan());
}

// Orientations 6 and 8 are the EXIF values for a stored image that has to be turned a quarter
// clockwise or anticlockwise to be shown; turned clockwise, the red left half ends up on top,
// turned anticlockwise, at the bottom.
void TestPreviewWindow::turnedPicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");
    // Stored 60 x 40: red on the left, blue on the right.
    QTest::newRow("quarter turn clockwise") << 6 << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("quarter turn anticlockwise") << 8 << QColor(Qt::blue) << QColor(Qt::red);
}

void TestPreviewWindow::turnedPicture()
{
    QFETCH(int, orientation);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    // The stored 60 x 40 image is blue with its left 30 columns painted red, so the colour border
    // is at x 30.
    QImage stored(60, 40, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            stored.setPixelColor(x, y, Qt::red);
    test::JpegFixtureOptions options;
    options.exifOrientation = orientation;
    const QString picture =
        test::writeTestJpeg(m_dir->filePath(QStringLiteral("turned.jpg")), stored, options);
    // One column and two bands: a 40 x 60 picture as shown is cut across at y 30 into cells of 40
    // x 30.
    start({picture}, 1, QStringLiteral("2"), QStringLiteral("1"));
    pressSpace();
    QVERIFY(waitForPicture());

    // Shown as displayed: 40 x 60, cut across at 30.
    QCOMPARE(m_preview->plan()->pictureWidth(), 40);
    QCOMPARE(m_preview->plan()->pictureHeight(), 60);
    QVERIFY(m_preview->statusText().startsWith(QStringLiteral("40 x 60 pixels  ·  cells 40 x 30 pixels")));
    const QImage image = drawn();
    // The tolerance of 40 allows for JPEG blurring of the red and blue; the points at y 8 and 52
    // are far from the border at 30.
    QVERIFY(test::coloursNear(image.pixelColor(onScreen(5, 8)), top, 40));
    QVERIFY(test::coloursNear(image.pixelColor(onScreen(5, 52)), bottom, 40));
    QCOMPARE(image.pixelColor(onScreen(3, 30)), PreviewCanvas::cutLineColour());
}

// The stored settings are snapshotted before the preview opens and compared key by key afterwards,
// and the output folder and the record of dialogs are checked, so that opening the preview is
// shown to leave all of them unchanged.
void TestPreviewWindow::spaceOpensAndChangesNothing()
{
    const QString a = flatPicture(m_dir->filePath(QStringLiteral("a.jpg")), 120, 80);
    const QString b = flatPicture(m_dir->filePath(QStringLiteral("b.jpg")), 120, 80);
    start({a, b}, 0);
    // Nothing selected: nothing opens.
    pressSpace();
    QVERIFY(!m_preview->isVisible());

    const QStringList keys = m_fixture->storedKeys();
    QStringList values;
    for (const QString& key : keys)
        values << m_fixture->stored(key);
    m_fixture->ui().ListView1->selectPosition(2);
    pressSpace();
    QVERIFY(m_preview->isVisible());
    QCOMPARE(m_preview->windowTitle(), QStringLiteral("Preview - b.jpg"));
    QVERIFY(waitForPicture());
    QCOMPARE(m_fixture->ui().ListView1->entries(), (QStringList{a, b}));
    QCOMPARE(m_fixture->ui().ListView1->selectedPosition(), 2);
    QCOMPARE(m_fixture->storedKeys(), keys);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(m_fixture->stored(keys[i]), values[i]);
    QCOMPARE(QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(m_fixture->dialogs.calls().isEmpty());
}

// The first entry is selected, but the menu is opened over the second row, so the title naming
// b.jpg shows the preview opens the entry under the pointer.
void TestPreviewWindow::contextMenuOpensTheEntry()
{
    const QString a = flatPicture(m_dir->filePath(QStringLiteral("a.jpg")), 120, 80);
    const QString b = flatPicture(m_dir->filePath(QStringLiteral("b.jpg")), 120, 80);
    start({a, b}, 1);
    JobListView* list = m_fixture->ui().ListView1;
    const QPoint row2 = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, row2);
    QMenu* menu = test::openContextMenu(list->viewport(), row2);
    QVERIFY(menu);
    menu->actions().first()->trigger();
    menu->close();
    QVERIFY(m_preview->isVisible());
    QCOMPARE(m_preview->windowTitle(), QStringLiteral("Preview - b.jpg"));
    QVERIFY(waitForPicture());
    QCOMPARE(list->entries(), (QStringList{a, b}));
}

// The window size set after the first picture survives the second one, and only one PreviewWindow
// is found among the top-level widgets, so the same window is reused.
void TestPreviewWindow::anotherEntryReplacesThePicture()
{
    const QString a = flatPicture(m_dir->filePath(QStringLiteral("a.jpg")), 300, 200);
    const QString b = flatPicture(m_dir->filePath(QStringLiteral("b.jpg")), 90, 160);
    start({a, b}, 1);
    pressSpace();
    QVERIFY(waitForPicture());
    m_preview->resize(640, 480);
    const QSize size = m_preview->size();
    m_fixture->ui().ListView1->selectPosition(2);
    pressSpace();
    QVERIFY(waitForPicture());
    QCOMPARE(m_preview->windowTitle(), QStringLiteral("Preview - b.jpg"));
    QCOMPARE(m_preview->plan()->pictureWidth(), 90);
    QCOMPARE(m_preview->size(), size);
    int previews = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        previews += qobject_cast<PreviewWindow*>(w) ? 1 : 0;
    QCOMPARE(previews, 1);
}

// Escape only hides the window; pressing Space again must load the picture again and produce a
// plan.
void TestPreviewWindow::escapeCloses()
{
    const QString a = flatPicture(m_dir->filePath(QStringLiteral("a.jpg")), 120, 80);
    start({a}, 1);
    pressSpace();
    QVERIFY(waitForPicture());
    QTest::keyClick(m_preview, Qt::Key_Escape);
    QVERIFY(!m_preview->isVisible());
    // Opened again, the picture is loaded afresh.
    pressSpace();
    QVERIFY(m_preview->isVisible());
    QVERIFY(waitForPicture());
    QVERIFY(m_preview->plan());
}

// A large picture is decoded for the size shown; a window made much larger gets it decoded again, finer.
void TestPreviewWindow::finerPictureWhenEnlarged()
{
    // 4000 / 8 = 500: in the 400 x 330 window the picture is decoded at an eighth of its width.
    const QString picture = flatPicture(m_dir->filePath(QStringLiteral("large.jpg")), 4000, 3000);
    start({picture}, 1);
    m_preview->resize(400, 330);
    pressSpace();
    QVERIFY(waitForPicture());
    const int coarse = m_preview->canvas()->image().width();
    QCOMPARE(coarse, 500); // decoded at 1/8
    m_preview->resize(900, 700);
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events for up to 10 seconds until the finer image
    // arrives; it must then be at least as wide as the rectangle it is drawn into.
    QTRY_VERIFY_WITH_TIMEOUT(m_preview->canvas()->image().width() > coarse, 10000);
    QVERIFY(waitForPicture());
    QVERIFY(m_preview->canvas()->image().width() >= m_preview->canvas()->pictureRect().width());
}

// The main window shows the busy pointer; the preview must still open and load, and the pointer is
// left as it was.
void TestPreviewWindow::opensWhileBusy()
{
    const QString a = flatPicture(m_dir->filePath(QStringLiteral("a.jpg")), 120, 80);
    start({a}, 1);
    m_fixture->app->window().setMousePointer(BusyPointer);
    pressSpace();
    QVERIFY(m_preview->isVisible());
    QVERIFY(waitForPicture());
    QVERIFY(m_preview->plan());
    QCOMPARE(m_fixture->app->window().mousePointer(), int(BusyPointer));
}

// QTEST_MAIN creates a full QApplication, which the windows and widgets of these tests need.
QTEST_MAIN(TestPreviewWindow)
#include "test_previewwindow.moc"

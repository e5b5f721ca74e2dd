// The grid the preview shows: where the cuts fall, the tile numbers and names, the strips no tile holds and
// the reasons a grid is refused, for both methods; and, with the real cutter and the real ImageMagick, that
// every cell of the plan is exactly the tile that the split writes under the name shown, turned pictures too.
#include "engine/converter/converter.h"
#include "engine/base/exiforientation.h"
#include "engine/run/gridplan.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;

namespace {

// Builds options as the window would pass them: the counts stay the text typed, and the method
// word must match exactly, so any other word, such as none, leaves both methods off.
GridPlan::Options optionsFor(const QString& method, const QString& rows, const QString& cols,
                             const QString& folder = QStringLiteral("/out/"))
{
    GridPlan::Options options;
    options.rowsText = rows;
    options.colsText = cols;
    options.fastMethod = method == QStringLiteral("fast");
    options.slowMethod = method == QStringLiteral("slow");
    // The default folder ends with a separator; tileNames checks the case without one.
    options.outputFolder = folder;
    return options;
}

// The tile numbers of the plan's cells, row by row as displayed.
QList<int> tileNumbers(const GridPlan& plan)
{
    QList<int> values;
    for (int r = 0; r < plan.rows(); ++r)
        for (int c = 0; c < plan.columns(); ++c)
            values << int(plan.tileNumber(r, c));
    return values;
}

} // namespace

// Checks GridPlan first as pure arithmetic on a displayed size and the typed counts, with no
// picture needed, and then, in planMatchesTheTilesWritten, against the tiles that both methods
// really write.
class TestGridPlan : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void refusals_data();
    void refusals();
    void tileNames_data();
    void tileNames();
    void pixelLookup();
    void planMatchesTheTilesWritten_data();
    void planMatchesTheTilesWritten();
};

void TestGridPlan::geometry_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("width"); // displayed
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QList<int>>("columnEdges");
    QTest::addColumn<QList<int>>("rowEdges");
    QTest::addColumn<QList<int>>("tileNumbers"); // row by row as displayed
    QTest::addColumn<int>("rightStrip");
    QTest::addColumn<int>("bottomStrip");

    // Fast Method cells are width / count pixels each: 600 / 3 = 200 and 400 / 2 = 200, numbered
    // from 1.
    QTest::newRow("fast, even") << "fast" << 600 << 400 << "2"
                                << "3" << QList<int>{0, 200, 400, 600} << QList<int>{0, 200, 400}
                                << QList<int>{1, 2, 3, 4, 5, 6} << 0 << 0;
    // 601 / 3 is 200 with 1 left and 403 / 2 is 201 with 1 left: the cuts stop at 600 and 402, and
    // each leftover pixel forms a strip at the right and at the bottom.
    QTest::newRow("fast, leftover pixels") << "fast" << 601 << 403 << "2"
                                           << "3" << QList<int>{0, 200, 400, 600} << QList<int>{0, 201, 402}
                                           << QList<int>{1, 2, 3, 4, 5, 6} << 1 << 1;
    // The rows text is read by its leading number, past the leading space and ignoring abc, so it
    // counts as 2; 100 / 3 = 33 leaves a one-pixel right strip.
    QTest::newRow("fast, leading numbers") << "fast" << 100 << 50 << " 2abc"
                                           << "3" << QList<int>{0, 33, 66, 99} << QList<int>{0, 25, 50}
                                           << QList<int>{1, 2, 3, 4, 5, 6} << 1 << 0;
    // The Fast Method rounds half counts to even: 2.5 gives 2 rows of 20 pixels and 3.5 gives 4
    // columns of 10, eight tiles in all.
    QTest::newRow("fast, halves to even") << "fast" << 40 << 40 << "2.5"
                                          << "3.5" << QList<int>{0, 10, 20, 30, 40} << QList<int>{0, 20, 40}
                                          << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 0 << 0;
    QTest::newRow("fast, one tile") << "fast" << 7 << 5 << "1"
                                    << "1" << QList<int>{0, 7} << QList<int>{0, 5} << QList<int>{1} << 0 << 0;
    // The Fast Method cuts the picture as displayed, whatever the orientation.
    QTest::newRow("fast, turned") << "fast" << 400 << 601 << "3"
                                  << "2" << QList<int>{0, 200, 400} << QList<int>{0, 200, 400, 600}
                                  << QList<int>{1, 2, 3, 4, 5, 6} << 0 << 1;
    // ImageMagick spreads the leftover pixels: edges at the rounded multiples of width / count.
    QTest::newRow("slow, spread") << "slow" << 101 << 53 << "2"
                                  << "3" << QList<int>{0, 34, 67, 101} << QList<int>{0, 27, 53}
                                  << QList<int>{0, 1, 2, 3, 4, 5} << 0 << 0;
    // Slow Method edges for 8 pixels in 6 columns: the multiples of 8 / 6 are 1.33, 2.67, 4, 5.33
    // and 6.67, which round to 1, 3, 4, 5 and 7, so the columns are 1 or 2 pixels wide; in the
    // spread row above, 101 / 3 likewise gives 33.67 and 67.33, rounded to 34 and 67. Slow tiles
    // are numbered from 0.
    QTest::newRow("slow, 8 by 6") << "slow" << 8 << 4 << "1"
                                  << "6" << QList<int>{0, 1, 3, 4, 5, 7, 8} << QList<int>{0, 4}
                                  << QList<int>{0, 1, 2, 3, 4, 5} << 0 << 0;
    // The Slow Method reads 2.5 as 3 rows, not 2 as the Fast Method does: 53 / 3 gives 17.67 and
    // 35.33, rounded to 18 and 35.
    QTest::newRow("slow, halves up") << "slow" << 53 << 53 << "2.5"
                                     << "1" << QList<int>{0, 53} << QList<int>{0, 18, 35, 53}
                                     << QList<int>{0, 1, 2} << 0 << 0;
    // Eight columns over 5 pixels: the rounded multiples of 0.625 repeat, and only the six
    // distinct edges 0 to 5 remain, so five one-pixel columns numbered 0 to 4 are planned and no
    // empty cell is planned.
    QTest::newRow("slow, more cells than pixels")
        << "slow" << 5 << 2 << "1"
        << "8" << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{0, 2} << QList<int>{0, 1, 2, 3, 4} << 0 << 0;
    // ImageMagick turns a picture as displayed before it cuts: a turned or mirrored picture is planned by its
    // displayed size alone, numbered along the displayed top band.
    QTest::newRow("slow, turned 6 or 8") << "slow" << 100 << 300 << "2"
                                         << "3" << QList<int>{0, 33, 67, 100} << QList<int>{0, 150, 300}
                                         << QList<int>{0, 1, 2, 3, 4, 5} << 0 << 0;
    // 301 / 3 gives 100.33 and 200.67, rounded to 100 and 201; 101 / 2 gives 50.5, rounded up to
    // 51.
    QTest::newRow("slow, turned 3 or mirrored 2") << "slow" << 301 << 101 << "2"
                                                  << "3" << QList<int>{0, 100, 201, 301} << QList<int>{0, 51, 101}
                                                  << QList<int>{0, 1, 2, 3, 4, 5} << 0 << 0;
}

void TestGridPlan::geometry()
{
    QFETCH(QString, method);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QList<int>, columnEdges);
    QFETCH(QList<int>, rowEdges);
    QFETCH(QList<int>, tileNumbers);
    QFETCH(int, rightStrip);
    QFETCH(int, bottomStrip);

    const GridPlan plan(QStringLiteral("/pics/p.jpg"), width, height, optionsFor(method, rows, cols));
    // A refusal here is printed as the failure message.
    QVERIFY2(plan.isValid(), qPrintable(plan.refusal()));
    QCOMPARE(plan.columnEdges(), columnEdges);
    QCOMPARE(plan.rowEdges(), rowEdges);
    QCOMPARE(::tileNumbers(plan), tileNumbers);
    QCOMPARE(plan.rightStrip().width(), rightStrip);
    QCOMPARE(plan.bottomStrip().height(), bottomStrip);
    // The right strip runs the full height, while the bottom strip ends at the last column edge,
    // so the corner pixel of a picture with both strips is counted in the right strip only.
    if (rightStrip > 0)
        QCOMPARE(plan.rightStrip(), QRect(width - rightStrip, 0, rightStrip, height));
    if (bottomStrip > 0)
        QCOMPARE(plan.bottomStrip(), QRect(0, height - bottomStrip, plan.columnEdges().last(), bottomStrip));
}

void TestGridPlan::refusals_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("refusal");

    // The refusals are compared as whole texts.
    const QString row = QStringLiteral("You must enter a valid row number.");
    const QString column = QStringLiteral("You must enter a valid column number.");
    // The run's own checks, rows before columns, for either method.
    QTest::newRow("rows 0") << "fast" << 600 << "0"
                            << "3" << row;
    // A negative count fails the same check as zero.
    QTest::newRow("rows -2") << "slow" << 600 << "-2"
                             << "3" << row;
    // Text with no leading number fails it too.
    QTest::newRow("rows abc") << "fast" << 600 << "abc"
                              << "3" << row;
    // Both counts are bad here, and only the rows are reported, since rows are checked first.
    QTest::newRow("rows empty, columns 0") << "fast" << 600 << ""
                                           << "0" << row;
    QTest::newRow("columns empty") << "slow" << 600 << "2"
                                   << "" << column;
    // Counts that pass the check but that the cutter refuses, as the run reports them.
    QTest::newRow("fast, rows 0.4")
        << "fast" << 600 << "0.4"
        << "3"
        << "The Fast Method cannot cut Rows \"0.4\": Invalid procedure call or argument.";
    // 40000 passes the run's check and fails in the cutter; the message quotes the field's name
    // and the text as typed, then the cutter's own error.
    QTest::newRow("fast, columns 40000") << "fast" << 600 << "2"
                                         << "40000"
                                         << "The Fast Method cannot cut Columns \"40000\": Overflow.";
    // Three columns over 2 pixels passes the count checks yet leaves columns of 2 / 3 = 0 pixels;
    // the message gives the size as width x height and the grid as rows x columns.
    QTest::newRow("fast, grid finer than the picture")
        << "fast" << 2 << "1"
        << "3"
        << "Picture /pics/p.jpg (2 x 400 pixels) is smaller than the grid of 1 x 3 cells.";
    // Texts the run accepts but ImageMagick does not read as counts.
    QTest::newRow("slow, 2abc") << "slow" << 600 << "2abc"
                                << "3"
                                << "The Slow Method's converter cannot read Rows \"2abc\" as a number.";
    // A leading plus sign passes the run's check, but the Slow Method's converter does not read it
    // as a count.
    QTest::newRow("slow, +3") << "slow" << 600 << "2"
                              << "+3"
                              << "The Slow Method's converter cannot read Columns \"+3\" as a number.";
    // none sets neither method in optionsFor, and the plan then reports that the split writes
    // nothing.
    QTest::newRow("no method") << "none" << 600 << "2"
                               << "3"
                               << "No split method is selected: the split writes no tiles.";
}

void TestGridPlan::refusals()
{
    QFETCH(QString, method);
    QFETCH(int, width);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QString, refusal);
    // Every case is refused before any geometry: no edges and no strips are left for the preview
    // to draw.
    const GridPlan plan(QStringLiteral("/pics/p.jpg"), width, 400, optionsFor(method, rows, cols));
    QCOMPARE(plan.refusal(), refusal);
    QVERIFY(plan.columnEdges().isEmpty());
    QVERIFY(plan.rightStrip().isEmpty());
}

void TestGridPlan::tileNames_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // The stem is the name up to its first dot, so holiday.2020.jpg gives holiday; the folder's
    // own separator is not doubled, and Fast Method tiles count from 1 in four digits.
    QTest::newRow("fast, folder with separator") << "fast"
                                                 << "/pics/holiday.2020.jpg"
                                                 << "/out/"
                                                 << "2"
                                                 << "3"
                                                 << "/out/holiday_0001.jpg"
                                                 << "/out/holiday_0006.jpg";
    // A folder without a separator gets one, and Slow Method tiles count from 0.
    QTest::newRow("slow, folder without separator") << "slow"
                                                    << "/pics/holiday.jpg"
                                                    << "/out"
                                                    << "2"
                                                    << "3"
                                                    << "/out/holiday_0000.jpg"
                                                    << "/out/holiday_0005.jpg";
    // Tiles may go into the picture's own folder; a.b.jpg again keeps only a.
    QTest::newRow("beside the original") << "fast"
                                         << "/pics/a.b.jpg"
                                         << "/pics/"
                                         << "1"
                                         << "1"
                                         << "/pics/a_0001.jpg"
                                         << "/pics/a_0001.jpg";
    // 100 x 100 cells make 10000 tiles: four digits are the least width, and the last number takes
    // five.
    QTest::newRow("five digits") << "fast"
                                 << "/p/big.jpg"
                                 << "/t"
                                 << "100"
                                 << "100"
                                 << "/t/big_0001.jpg"
                                 << "/t/big_10000.jpg";
}

void TestGridPlan::tileNames()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // 1000 x 1000 pixels leaves every grid here valid, so only the names are under test.
    const GridPlan plan(path, 1000, 1000, optionsFor(method, rows, cols, folder));
    QCOMPARE(plan.tileName(plan.firstNumber()), first);
    QCOMPARE(plan.tileName(plan.lastNumber()), last);
}

void TestGridPlan::pixelLookup()
{
    // The same size as the leftover row: column edges 0, 200, 400, 600 and row edges 0, 201, 402.
    const GridPlan plan(QStringLiteral("/p.jpg"), 601, 403, optionsFor(QStringLiteral("fast"), "2", "3"));
    QCOMPARE(plan.columnAt(0), 0);
    QCOMPARE(plan.columnAt(199), 0);
    QCOMPARE(plan.columnAt(200), 1);
    QCOMPARE(plan.columnAt(599), 2);
    QCOMPARE(plan.columnAt(600), -1); // the strip at the right
    QCOMPARE(plan.rowAt(401), 1);
    // Row 402 is the one-pixel bottom strip, so it belongs to no row.
    QCOMPARE(plan.rowAt(402), -1);
    // Row 1, column 2 starts at column edge 400 and row edge 201 and spans 200 x 201 pixels.
    QCOMPARE(plan.cellRect(1, 2), QRect(400, 201, 200, 201));
    // All six cells here are 200 x 201, so the smallest is that size.
    QCOMPARE(plan.smallestCell(), QSize(200, 201));
}

// Each row writes a real JPEG with a stored size and an EXIF orientation: 6 and 8 swap the axes, 2
// and 3 do not, and 203 x 121 divides unevenly, so leftover strips and spread edges both occur.
void TestGridPlan::planMatchesTheTilesWritten_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedHeight");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");

    QTest::newRow("fast, leftover") << "fast" << 203 << 121 << 1 << 2 << 3;
    // Stored 203 x 121 turned by 6 displays as 121 x 203: three rows of 203 / 3 = 67 pixels leave
    // 2 over, and two columns of 60 leave 1.
    QTest::newRow("fast, turned 6") << "fast" << 203 << 121 << 6 << 3 << 2;
    QTest::newRow("fast, turned 3") << "fast" << 160 << 96 << 3 << 2 << 2;
    QTest::newRow("slow, spread") << "slow" << 203 << 121 << 1 << 2 << 3;
    QTest::newRow("slow, turned 6") << "slow" << 203 << 121 << 6 << 2 << 3;
    QTest::newRow("slow, turned 8") << "slow" << 160 << 96 << 8 << 3 << 2;
    QTest::newRow("slow, turned 3") << "slow" << 160 << 96 << 3 << 2 << 3;
    QTest::newRow("slow, mirrored 2") << "slow" << 203 << 121 << 2 << 2 << 3;
}

// Every cell of the plan is the tile of its name: same size, same place (the colour at its centre), and the
// split writes no other tile.
void TestGridPlan::planMatchesTheTilesWritten()
{
    QFETCH(QString, method);
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    QFETCH(int, orientation);
    QFETCH(int, rows);
    QFETCH(int, cols);
    // Only the Slow Method needs ImageMagick; the fast rows still run without it.
    if (method == QStringLiteral("slow") && test::installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Red grows to the right and green downwards: the colour at a cell's centre tells where the cell is.
    QImage stored(storedWidth, storedHeight, QImage::Format_RGB32);
    // x * 255 / (width - 1) is 0 at the left edge and 255 at the right; green does the same down
    // the stored height.
    for (int y = 0; y < storedHeight; ++y)
        for (int x = 0; x < storedWidth; ++x)
            stored.setPixelColor(x, y,
                                 QColor(x * 255 / (storedWidth - 1), y * 255 / (storedHeight - 1), 128));
    test::JpegFixtureOptions fixture;
    // Full-resolution colour (4:4:4) keeps the JPEG from averaging colour over neighbouring
    // pixels, which would blur the gradient that marks each cell.
    fixture.sampling444 = true;
    fixture.exifOrientation = orientation;
    const QString picture = test::writeTestJpeg(dir.filePath(QStringLiteral("pic.jpg")), stored, fixture);

    // The plan is given the displayed size: the stored size with its axes swapped for the
    // orientations that swap them.
    const bool swapped = OrientationSwapsAxes(orientation);
    const int width = swapped ? storedHeight : storedWidth;
    const int height = swapped ? storedWidth : storedHeight;
    const GridPlan plan(picture, width, height,
                        optionsFor(method, QString::number(rows), QString::number(cols), out));
    QVERIFY2(plan.isValid(), qPrintable(plan.refusal()));

    if (method == QStringLiteral("fast")) {
        QVERIFY(test::cutPicture(picture, out, rows, cols).loaded);
    } else {
        Converter converter;
        // The converter finds its program and writes its policy before it takes the job.
        converter.locateProgram();
        converter.writePolicy();
        // The job lists the column count before the row count, the reverse of the plan's options.
        QVERIFY(converter.convertJob(
            {picture, out, QStringLiteral("pic"), QString::number(cols), QString::number(rows), 95}, nullptr,
            {}, 0, 1));
    }

    QStringList expected;
    // The expected names run through every number from the plan's first to its last, so a missing
    // tile or an extra one fails the comparison below.
    for (qint64 n = plan.firstNumber(); n <= plan.lastNumber(); ++n)
        expected << QFileInfo(plan.tileName(n)).fileName();
    // Sorted so that the comparison does not depend on the order of the numbers.
    expected.sort();
    QCOMPARE(test::filesIn(out), expected);

    for (int r = 0; r < plan.rows(); ++r) {
        for (int c = 0; c < plan.columns(); ++c) {
            const QString name = plan.tileName(plan.tileNumber(r, c));
            const QRect cell = plan.cellRect(r, c);
            // Both methods cut the picture as displayed.
            const QImage tile = test::decodeJpeg(name);
            // The tile decoded from disk must have exactly the cell's size, which checks both the
            // edges and the tile number each cell got.
            QCOMPARE(tile.size(), cell.size());
            int sx = 0;
            int sy = 0;
            // StoredPixelOf maps the cell's centre, in displayed coordinates, back into the stored
            // picture, so the expected colour is read from the pattern as it was written.
            StoredPixelOf(orientation, cell.center().x(), cell.center().y(), storedWidth, storedHeight, sx,
                          sy);
            const QColor centre = tile.pixelColor(tile.width() / 2, tile.height() / 2);
            // Compared with a tolerance, as JPEG coding shifts colours slightly; the tile name,
            // row and column are printed on failure.
            QVERIFY2(test::coloursNear(centre, stored.pixelColor(sx, sy)),
                     qPrintable(QStringLiteral("%1 at row %2, column %3").arg(name).arg(r).arg(c)));
        }
    }
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestGridPlan)
#include "test_gridplan.moc"

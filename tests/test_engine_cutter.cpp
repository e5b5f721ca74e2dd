// The in-process splitter: cell geometry and order, tile names, leftover pixels, other picture formats, tiles
// written under temporary names, any number of tiles under a low limit of open files, the pulse, the same tiles
// whatever the number of threads that encode them.

#include "engine/reencode/reencodecutter.h"
#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "engine/base/pulse.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/picture/planerows.h"
#include "engine/picture/planestream.h"
#include "engine/picture/samplekernels.h"
#include "support/cuttiles.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"

#include <QColor>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <variant>
#include <thread>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// A JPEG fixture of a kind named in a test table: "444", "422", "gray", "cmyk", "rgb", "progressive",
// "arithmetic", "restart" (a marker every row of MCUs), "turned" (EXIF orientation 6); anything else is 4:2:0.
JpegFixtureOptions fixtureOfKind(const QString& kind)
{
    JpegFixtureOptions options;
    options.sampling444 = kind == "444";
    options.sampling422 = kind == "422";
    options.grayscale = kind == "gray";
    options.cmyk = kind == "cmyk";
    options.rgb = kind == "rgb";
    options.progressive = kind == "progressive";
    options.arithmetic = kind == "arithmetic";
    options.restartRows = kind == "restart" ? 1 : 0;
    options.exifOrientation = kind == "turned" ? 6 : 0;
    return options;
}

// The mean colour of a small square around the centre of an image.
QColor centreColour(const QImage& image)
{
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Cuts picture into rows x cols tiles in folder with `helpers` threads beside the calling one; returns the tiles'
// bytes in the order of their cells (empty when the cut failed).
QList<QByteArray> tilesCutWith(int helpers, const QString& picture, const QString& folder, int rows, int cols)
{
    ReencodeCutter cutter;
    cutter.setRows(rows);
    cutter.setCols(cols);
    cutter.setHelpers(helpers);
    if (!LoadPictureInto(cutter, picture))
        return {};
    QStringList names;
    try {
        cutter.writeTiles(
            [&](int cell) {
                names << TileFileName(folder, QStringLiteral("t"), cell + 1);
                return names.last();
            },
            87, nullptr);
    } catch (const CutFailure&) {
        return {};
    }
    QList<QByteArray> tiles;
    for (const QString& name : std::as_const(names)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        tiles << file.readAll();
    }
    return tiles;
}

} // namespace

class TestEngineCutter : public QObject {
    Q_OBJECT

private slots:
    void cellsInBandOrder_data();
    void cellsInBandOrder();
    void oneByOneWritesOneTile();
    void leftoverPixelsBelongToNoCell();
    void countsBelowOneAreRefused_data();
    void countsBelowOneAreRefused();
    void otherFormatsAreCut_data();
    void otherFormatsAreCut();
    void existingTileIsReplaced();
    void tilesHaveTheAskedQuality();
    void qualityOutOfRangeWritesNothing_data();
    void qualityOutOfRangeWritesNothing();
    void tooSmallForTheGridFailsOnce();
    void manyColumnsAreCutInGroups();
    void anyNumberOfTilesUnderALowOpenFileLimit_data();
    void anyNumberOfTilesUnderALowOpenFileLimit();
    void pulseRunsWhileThePictureIsDecoded_data();
    void pulseRunsWhileThePictureIsDecoded();
    void helpersDoNotChangeTheTiles_data();
    void helpersDoNotChangeTheTiles();
    void rowsFromPlanesAreTheDecodersRows_data();
    void rowsFromPlanesAreTheDecodersRows();
    void ownCodeReadingGivesLibjpegsRows_data();
    void ownCodeReadingGivesLibjpegsRows();
    void ownCodeReadingOnDamage_data();
    void ownCodeReadingOnDamage();
    void sampleKernelsEqualThePlainLoops();
};

void TestEngineCutter::cellsInBandOrder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<bool>("progressive");
    QTest::newRow("600x400 2x3") << 600 << 400 << 2 << 3 << false;
    QTest::newRow("600x400 3x2") << 600 << 400 << 3 << 2 << false;
    QTest::newRow("640x480 4x4") << 640 << 480 << 4 << 4 << false;
    QTest::newRow("600x400 2x3 progressive") << 600 << 400 << 2 << 3 << true;
    QTest::newRow("300x900 3x1") << 300 << 900 << 3 << 1 << false;
    // Odd cell sizes: the cell edges fall between chroma samples, so the tiles are made from decoded pixels.
    QTest::newRow("603x401 2x3, odd cells") << 603 << 401 << 2 << 3 << false;
    QTest::newRow("603x401 2x3, odd cells, progressive") << 603 << 401 << 2 << 3 << true;
}

void TestEngineCutter::cellsInBandOrder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(bool, progressive);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.progressive = progressive;
    const QString picture = writeTestJpeg(dir.filePath("holiday.2020.jpg"), colouredGrid(width, height, rows, cols),
                                          options);
    const CutResult result = cutPicture(picture, dir.path(), rows, cols);
    QVERIFY(result.loaded);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.tilesAfterPulse, rows * cols);
    QCOMPARE(result.tileNames.size(), rows * cols);
    for (int k = 0; k < rows * cols; ++k) {
        const QString name = dir.filePath(QStringLiteral("holiday_%1.jpg").arg(k + 1, 4, 10, QLatin1Char('0')));
        QCOMPARE(result.tileNames[k], name);
        const QImage tile = decodeJpeg(name);
        QCOMPARE(tile.size(), QSize(width / cols, height / rows));
        const QColor got = centreColour(tile);
        QVERIFY2(coloursNear(got, cellColour(k)), qPrintable(QStringLiteral("tile %1 has %2, expected %3")
                                                                 .arg(k + 1)
                                                                 .arg(got.name(), cellColour(k).name())));
    }
    // Only the source and the tiles: no temporary file is left.
    QCOMPARE(entriesIn(dir.path()).size(), rows * cols + 1);
}

void TestEngineCutter::oneByOneWritesOneTile()
{
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("single.jpg"), 123, 77);
    const CutResult result = cutPicture(picture, dir.path() + "/", 1, 1);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(entriesIn(dir.path()), QStringList({"single.jpg", "single_0001.jpg"}));
    QCOMPARE(readJpegInfo(dir.filePath("single_0001.jpg")).width, 123);
    QCOMPARE(readJpegInfo(dir.filePath("single_0001.jpg")).height, 77);
}

void TestEngineCutter::leftoverPixelsBelongToNoCell()
{
    // A 600 x 400 grid with a 5-pixel white strip on the right and a 3-pixel one at the bottom.
    QTemporaryDir dir;
    QImage image(605, 403, QImage::Format_RGB888);
    image.fill(Qt::white);
    const QImage grid = colouredGrid(600, 400, 2, 3);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            image.setPixelColor(x, y, grid.pixelColor(x, y));
    JpegFixtureOptions options;
    options.sampling444 = true;
    options.quality = 98;
    const QString picture = writeTestJpeg(dir.filePath("edge.jpg"), image, options);
    ReencodeCutter cutter;
    cutter.setRows(2);
    cutter.setCols(3);
    QVERIFY(LoadPictureInto(cutter, picture));
    QCOMPARE(cutter.cellWidth(), 201);
    QCOMPARE(cutter.cellHeight(), 201);
    const CutResult result = cutPicture(picture, dir.path(), 2, 3);
    QVERIFY(result.failures.isEmpty());
    // The right-most tile ends at x = 602 and the bottom ones at y = 401: the white strips are not in them.
    const QImage last = decodeJpeg(dir.filePath("edge_0006.jpg"));
    QCOMPARE(last.size(), QSize(201, 201));
    QVERIFY(coloursNear(last.pixelColor(195, 100), cellColour(5), 20));
    QVERIFY(coloursNear(last.pixelColor(100, 195), cellColour(5), 20));
}

void TestEngineCutter::countsBelowOneAreRefused_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0;
    QTest::newRow("-2") << -2;
}

void TestEngineCutter::countsBelowOneAreRefused()
{
    QFETCH(int, value);
    ReencodeCutter cutter;
    const auto rowsFailure = failureOf([&] { cutter.setRows(value); });
    QVERIFY2(rowsFailure, "setRows accepted a count below 1");
    QCOMPARE(rowsFailure->number(), 5);
    const auto colsFailure = failureOf([&] { cutter.setCols(value); });
    QVERIFY2(colsFailure, "setCols accepted a count below 1");
    QCOMPARE(colsFailure->number(), 5);
    QCOMPARE(cutter.rows(), 1);
    QCOMPARE(cutter.cols(), 1);
}

void TestEngineCutter::otherFormatsAreCut_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << "png";
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("gif") << "gif";
}

void TestEngineCutter::otherFormatsAreCut()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString picture = dir.filePath("drawing." + format);
    if (format == "gif") {
        // Qt reads GIF but does not write it: ImageMagick draws the fixture.
        const QString convert = QStandardPaths::findExecutable("convert");
        if (convert.isEmpty())
            QSKIP("ImageMagick's convert is not installed");
        const QString png = dir.filePath("drawing-source.png");
        QVERIFY(colouredGrid(300, 200, 2, 3).save(png, "png"));
        QCOMPARE(QProcess::execute(convert, {png, picture}), 0);
        QFile::remove(png);
    } else {
        QVERIFY(colouredGrid(300, 200, 2, 3).save(picture, format.toLatin1().constData()));
    }
    const CutResult result = cutPicture(picture, dir.path(), 2, 3);
    QVERIFY(result.loaded);
    QVERIFY(result.failures.isEmpty());
    for (int k = 0; k < 6; ++k) {
        const QImage tile = decodeJpeg(dir.filePath(QStringLiteral("drawing_000%1.jpg").arg(k + 1)));
        QCOMPARE(tile.size(), QSize(100, 100));
        QVERIFY(coloursNear(centreColour(tile), cellColour(k), 25));
    }
}

void TestEngineCutter::existingTileIsReplaced()
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("photo_0001.jpg"), "old contents");
    const QString picture = writeTestJpeg(dir.filePath("photo.jpg"), 64, 48);
    const CutResult result = cutPicture(picture, dir.path(), 1, 1);
    QVERIFY(result.failures.isEmpty());
    QVERIFY(readJpegInfo(dir.filePath("photo_0001.jpg")).valid);
    QCOMPARE(entriesIn(dir.path()), QStringList({"photo.jpg", "photo_0001.jpg"}));
}

void TestEngineCutter::tilesHaveTheAskedQuality()
{
    if (QStandardPaths::findExecutable("identify").isEmpty())
        QSKIP("ImageMagick's identify is not installed");
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("q.jpg"), 200, 100);
    QVERIFY(cutPicture(picture, dir.path(), 1, 2, 37).failures.isEmpty());
    QCOMPARE(magickJpegQuality(dir.filePath("q_0001.jpg")), 37);
}

void TestEngineCutter::qualityOutOfRangeWritesNothing_data()
{
    QTest::addColumn<int>("quality");
    QTest::newRow("256") << 256;
    QTest::newRow("-1") << -1;
}

void TestEngineCutter::qualityOutOfRangeWritesNothing()
{
    QFETCH(int, quality);
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("q.jpg"), 60, 40);
    const CutResult result = cutPicture(picture, dir.path(), 2, 3, quality);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures[0].first, -1);
    QCOMPARE(result.failureNumbers[0], 6);
    QCOMPARE(entriesIn(dir.path()), QStringList({"q.jpg"}));
}

void TestEngineCutter::tooSmallForTheGridFailsOnce()
{
    // 2 pixels wide, 3 columns: cells would be 0 pixels wide. One failure for the picture, nothing written.
    QTemporaryDir dir;
    // The "%2" in the name stays as it is in the message.
    const QString picture = writeTestJpeg(dir.filePath("thin%2.jpg"), 2, 40);
    const CutResult result = cutPicture(picture, dir.path(), 1, 3);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures[0].first, -1);
    QCOMPARE(result.failures[0].second,
             "Picture " + picture + " (2 x 40 pixels) is smaller than the grid of 1 x 3 cells.");
    QCOMPARE(entriesIn(dir.path()), QStringList({"thin%2.jpg"}));
}

void TestEngineCutter::manyColumnsAreCutInGroups()
{
    // 300 columns of 8 x 8 cells: more tiles than are kept open at once. Every tile is right; the columns come in
    // groups of 256, each group band by band.
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.sampling444 = true;
    options.quality = 98;
    const QString picture = writeTestJpeg(dir.filePath("wide.jpg"), colouredGrid(2400, 16, 2, 300), options);
    const CutResult result = cutPicture(picture, dir.path(), 2, 300);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.tileNames.size(), 600);
    QCOMPARE(entriesIn(dir.path()).size(), 601);
    QCOMPARE(result.tileNames[255], dir.filePath("wide_0256.jpg"));
    QCOMPARE(result.tileNames[256], dir.filePath("wide_0301.jpg")); // band 1, column 0
    QCOMPARE(result.tileNames[512], dir.filePath("wide_0257.jpg")); // band 0, column 256
    for (int k : {0, 255, 256, 299, 300, 555, 599}) {
        const QImage tile = decodeJpeg(dir.filePath(QStringLiteral("wide_%1.jpg").arg(k + 1, 4, 10, QLatin1Char('0'))));
        QCOMPARE(tile.size(), QSize(8, 8));
        QVERIFY(coloursNear(tile.pixelColor(4, 4), cellColour(k), 12));
    }
}

void TestEngineCutter::anyNumberOfTilesUnderALowOpenFileLimit_data()
{
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<bool>("sampling444");
    QTest::newRow("8 x 8 cells, from the sample planes") << 8 << true;
    QTest::newRow("9 x 9 cells, from decoded rows") << 9 << false;
}

void TestEngineCutter::anyNumberOfTilesUnderALowOpenFileLimit()
{
    // 100 x 100 tiles, all written whole under a limit of 64 open files: no tile keeps a file open.
    QFETCH(int, cellSize);
    QFETCH(bool, sampling444);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.sampling444 = sampling444;
    options.quality = 98;
    const QString picture =
        writeTestJpeg(dir.filePath("grid.jpg"), colouredGrid(100 * cellSize, 100 * cellSize, 100, 100), options);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit lowered = old;
    lowered.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const CutResult result = cutPicture(picture, dir.path(), 100, 100);
    ::setrlimit(RLIMIT_NOFILE, &old);

    QVERIFY(result.failures.isEmpty());
    QStringList expected = tileNames("grid", 1, 10000);
    expected.append("grid.jpg");
    expected.sort();
    QCOMPARE(entriesIn(dir.path()), expected); // and no temporary file
    for (int k = 0; k < 10000; ++k) {
        const QImage tile = decodeJpeg(TileFileName(dir.path(), "grid", k + 1));
        QCOMPARE(tile.size(), QSize(cellSize, cellSize));
        QVERIFY2(coloursNear(tile.pixelColor(cellSize / 2, cellSize / 2), cellColour(k), 24),
                 qPrintable(QStringLiteral("tile %1").arg(k + 1)));
    }
}

void TestEngineCutter::pulseRunsWhileThePictureIsDecoded_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("beforeTheTile"); // the picture is decoded whole before its one tile starts
    QTest::newRow("progressive, decoded whole first") << 32 << 32 << true << 0 << true;
    QTest::newRow("turned, decoded whole first") << 32 << 32 << false << 6 << true;
    QTest::newRow("sequential, between chunks of rows") << 16 << 256 << false << 0 << false;
}

void TestEngineCutter::pulseRunsWhileThePictureIsDecoded()
{
    // One tile: besides the pulse just before the tile starts, the pulse runs while the picture is decoded. Each
    // call takes the pulse's interval, so that every chance to run it is taken.
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, progressive);
    QFETCH(int, orientation);
    QFETCH(bool, beforeTheTile);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.progressive = progressive;
    options.exifOrientation = orientation;
    const QString picture = writeTestJpeg(dir.filePath("long.jpg"), width, height, options);
    ReencodeCutter cutter;
    QVERIFY(LoadPictureInto(cutter, picture));
    bool started = false;
    int before = 0;
    int after = 0;
    try {
        cutter.writeTiles(
            [&](int k) {
                started = true;
                return TileFileName(dir.path(), "long", k + 1);
            },
            90,
            [&] {
                ++(started ? after : before);
                QTest::qSleep(Pulse::kIntervalMs);
            });
    } catch (const CutFailure& failure) {
        QFAIL(qPrintable(failure.description()));
    }
    QVERIFY(readJpegInfo(dir.filePath("long_0001.jpg")).valid);
    if (beforeTheTile)
        QVERIFY2(before >= 3, qPrintable(QString::number(before)));
    else
        QVERIFY2(after >= 3, qPrintable(QString::number(after)));
}

void TestEngineCutter::helpersDoNotChangeTheTiles_data()
{
    // Every kind of source, from the sample planes and from decoded rows; bands that start inside a row of MCUs,
    // and more tiles in a band than threads.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("4:2:0, planes, bands inside rows of MCUs") << "420" << QSize(640, 470) << 5 << 4;
    QTest::newRow("4:2:0, rows (odd cells)") << "420" << QSize(633, 471) << 3 << 7;
    QTest::newRow("4:4:4, planes, one band") << "444" << QSize(800, 200) << 1 << 5;
    QTest::newRow("grayscale") << "gray" << QSize(500, 400) << 4 << 3;
    QTest::newRow("CMYK") << "cmyk" << QSize(480, 320) << 2 << 3;
    QTest::newRow("RGB samples") << "rgb" << QSize(480, 320) << 3 << 2;
    QTest::newRow("progressive") << "progressive" << QSize(640, 480) << 3 << 4;
    QTest::newRow("arithmetic") << "arithmetic" << QSize(640, 480) << 2 << 3;
    QTest::newRow("turned (EXIF 6)") << "turned" << QSize(640, 480) << 3 << 2;
    QTest::newRow("PNG") << "png" << QSize(400, 300) << 2 << 3;
}

void TestEngineCutter::helpersDoNotChangeTheTiles()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    QString picture = dir.filePath("p.jpg");
    if (kind == "png") {
        picture = dir.filePath("p.png");
        QVERIFY(colouredGrid(size.width(), size.height(), 3, 5).save(picture));
    } else {
        writeTestJpeg(picture, size.width(), size.height(), fixtureOfKind(kind));
    }
    QVERIFY(QDir(dir.path()).mkdir("alone"));
    QVERIFY(QDir(dir.path()).mkdir("helped"));
    const QList<QByteArray> alone = tilesCutWith(0, picture, dir.filePath("alone"), rows, cols);
    QCOMPARE(alone.size(), rows * cols);
    const QList<QByteArray> helped = tilesCutWith(3, picture, dir.filePath("helped"), rows, cols);
    QCOMPARE(helped.size(), rows * cols);
    for (int k = 0; k < rows * cols; ++k)
        QVERIFY2(alone[k] == helped[k], qPrintable(QStringLiteral("tile %1 differs").arg(k + 1)));
}

void TestEngineCutter::rowsFromPlanesAreTheDecodersRows_data()
{
    // --verify makes the picture's rows again from the planes the cut decoded: for every layout PlaneRows takes,
    // they must be the decoder's rows to the sample (its upsampling of the chroma, edges included, and its colour
    // conversion). Odd sizes put the last chroma sample half outside; narrow ones take the decoder's plain
    // replication.
    // The cut decodes with the inverse DCT left to the thread that encodes: the rows transformed there, row of
    // MCUs by row of MCUs on another thread, must be the same.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deferred");
    const QList<QSize> sizes{{101, 67}, {96, 64}, {3, 5}, {4, 2}, {1, 1}, {17, 33}};
    for (const bool deferred : {false, true})
        for (const QString kind : {"420", "422", "444", "gray", "rgb", "progressive", "restart"})
            for (const QSize size : sizes)
                QTest::addRow("%s %dx%d%s", qPrintable(kind), size.width(), size.height(),
                              deferred ? ", transformed apart" : "")
                    << size << kind << deferred;
}

void TestEngineCutter::rowsFromPlanesAreTheDecodersRows()
{
    QFETCH(QSize, size);
    QFETCH(QString, kind);
    QFETCH(bool, deferred);
    QTemporaryDir dir;
    JpegFixtureOptions options = fixtureOfKind(kind);
    options.quality = 75;
    const QString path = writeTestJpeg(dir.filePath("p.jpg"), size.width(), size.height(), options);

    PlaneStream planes;
    planes.open(path);
    QVERIFY(PlaneRows::supports(planes.header()));
    int widths[4] = {};
    for (int c = 0; c < planes.header().components; ++c)
        widths[c] = planes.planeWidth(c);
    const std::unique_ptr<PlaneSpill> spill = PlaneSpill::create(planes.header(), widths);
    QVERIFY(spill);
    planes.keepPlanesIn(spill.get());
    if (deferred) {
        // A multi-scan picture is decoded whole; a build without libjpeg's internal interface never defers.
        QCOMPARE(planes.deferTransforms(), DeferredIdct::available() && kind != "progressive");
        PlaneWork work;
        for (int y = 0; y < size.height();) {
            y = std::min(size.height(), y + planes.vMax() * 8);
            planes.decodeUpTo(y);
            planes.takeWork(work);
            std::thread([&work] { work.complete(); }).join();
        }
    } else {
        planes.decodeUpTo(size.height());
    }
    QVERIFY(spill->complete());

    JpegDecoder decoder;
    decoder.open(path);
    decoder.start();
    PlaneRows rows(*spill);
    QCOMPARE(rows.components(), decoder.components());
    const std::size_t rowBytes = std::size_t(size.width()) * std::size_t(rows.components());
    std::vector<unsigned char> made(rowBytes), decoded(rowBytes);
    for (int y = 0; y < size.height(); ++y) {
        unsigned char* m = made.data();
        unsigned char* d = decoded.data();
        QCOMPARE(rows.read(&m, 1), 1);
        QCOMPARE(decoder.readRows(&d, 1), 1);
        QVERIFY2(made == decoded, qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
    unsigned char* past = made.data();
    QCOMPARE(rows.read(&past, 1), 0);
}

void TestEngineCutter::ownCodeReadingGivesLibjpegsRows_data()
{
    // --verify reads the tiles' Huffman codes with its own reader: the rows must be libjpeg's to the sample, on
    // every layout it takes (and the others must be left to libjpeg). Noise at quality 100 brings codes longer
    // than the reader's table and values of ten bits; odd and tiny sizes bring partial coding units.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("noise");
    QTest::addColumn<bool>("taken");
    const QList<QSize> sizes{{101, 67}, {3, 5}, {1, 1}, {64, 48}};
    for (const QString kind : {"420", "422", "444", "gray", "rgb", "cmyk", "progressive", "restart", "arithmetic"})
        for (const QSize size : sizes)
            QTest::addRow("%s %dx%d", qPrintable(kind), size.width(), size.height())
                << size << kind << 75 << false
                << !(kind == "progressive" || kind == "restart" || kind == "arithmetic");
    for (const QString kind : {"420", "444", "gray"})
        QTest::addRow("%s noise q100", qPrintable(kind)) << QSize(203, 131) << kind << 100 << true << true;
    QTest::addRow("420 noise q40") << QSize(203, 131) << "420" << 40 << true << true;
}

void TestEngineCutter::ownCodeReadingGivesLibjpegsRows()
{
    QFETCH(QSize, size);
    QFETCH(QString, kind);
    QFETCH(int, quality);
    QFETCH(bool, noise);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    JpegFixtureOptions options = fixtureOfKind(kind);
    options.quality = quality;
    const QString path = dir.filePath("p.jpg");
    if (noise) {
        QImage pixels(size, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                pixels.setPixel(x, y, random() & 0xFFFFFF);
        writeTestJpeg(path, pixels, options);
    } else {
        writeTestJpeg(path, size.width(), size.height(), options);
    }

    JpegDecoder own, plain;
    own.setOwnCodeReading(true);
    for (JpegDecoder* decoder : {&own, &plain}) {
        decoder->open(path);
        decoder->start();
    }
    QCOMPARE(own.readsOwnCodes(), taken);
    QVERIFY(!plain.readsOwnCodes());
    const std::size_t rowBytes = std::size_t(size.width()) * std::size_t(own.components());
    std::vector<unsigned char> a(rowBytes * 16), b(rowBytes * 16);
    for (int y = 0; y < size.height(); y += 16) {
        std::vector<unsigned char*> ra, rb;
        for (int i = 0; i < 16; ++i) {
            ra.push_back(a.data() + std::size_t(i) * rowBytes);
            rb.push_back(b.data() + std::size_t(i) * rowBytes);
        }
        const int n = own.readRows(ra.data(), 16);
        QCOMPARE(plain.readRows(rb.data(), 16), n);
        QVERIFY2(a == b, qPrintable(QStringLiteral("rows from %1 differ").arg(y)));
    }
}

// Every row of a picture, decoded with or without Tessarine's own code reader; the failure's detail when it fails.
std::variant<std::vector<unsigned char>, QString> decodeAll(const QString& path, bool own)
{
    JpegDecoder decoder;
    decoder.setOwnCodeReading(own);
    try {
        decoder.open(path);
        decoder.start();
        const std::size_t rowBytes = std::size_t(decoder.header().width) * std::size_t(decoder.components());
        std::vector<unsigned char> pixels(rowBytes * std::size_t(decoder.header().height));
        for (int y = 0; y < decoder.header().height; ++y) {
            unsigned char* row = pixels.data() + std::size_t(y) * rowBytes;
            if (decoder.readRows(&row, 1) != 1)
                return QStringLiteral("ends early");
        }
        return pixels;
    } catch (const CutFailure& failure) {
        return failure.detail();
    }
}

void TestEngineCutter::ownCodeReadingOnDamage_data()
{
    // Damage the own reader must see as libjpeg does: a bit string that is no code (libjpeg sees it only where
    // it reads byte by byte; the own reader everywhere), a run of zeros past a block's end (libjpeg puts the value
    // in the block's last place, silently: so must the own reader; the picture's bytes after its last block are
    // cut off for that), data cut short, a scan without an end marker. And damage the own reader refuses where
    // libjpeg does not look or reads it two ways: bytes after the last block, and fill bytes (FF FF ...) before a
    // stuffed zero instead of a marker (libjpeg's look-ahead takes them for the data's end and leaves what it
    // decoded so in the block, its byte by byte reading for one data byte).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome"); // "same" rows, "both fail" or "own fails"
    QTest::newRow("bad code") << "damaged/bad-huffman-code.jpg" << "both fail";
    QTest::newRow("run past a block") << "trimmed" << "same";
    QTest::newRow("bytes after the last block") << "damaged/odd-sampling-tile6.jpg" << "own fails";
    QTest::newRow("cut short") << "half" << "both fail";
    QTest::newRow("fill bytes before a zero") << "damaged/ff-run-in-scan.jpg" << "own fails";
    QTest::newRow("no end marker") << "damaged/scan-without-end.jpg" << "both fail";
}

void TestEngineCutter::ownCodeReadingOnDamage()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QString path = testDataPath(file);
    if (file == "trimmed") {
        // The picture's four bytes between its last block's byte and its end marker taken out.
        QFile damaged(testDataPath("damaged/odd-sampling-tile6.jpg"));
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QByteArray bytes = damaged.readAll();
        QVERIFY(bytes.endsWith("\xFF\xD9"));
        bytes.remove(bytes.size() - 6, 4);
        path = dir.filePath("trimmed.jpg");
        QFile trimmed(path);
        QVERIFY(trimmed.open(QIODevice::WriteOnly));
        trimmed.write(bytes);
    } else if (file == "half") {
        QFile whole(writeTestJpeg(dir.filePath("whole.jpg"), 160, 120, JpegFixtureOptions{}));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        path = dir.filePath("half.jpg");
        QFile half(path);
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write(bytes.left(bytes.size() / 2));
    }
    const auto own = decodeAll(path, true);
    const auto plain = decodeAll(path, false);
    if (outcome == "same") {
        QVERIFY(std::holds_alternative<std::vector<unsigned char>>(own));
        QVERIFY(own == plain);
    } else {
        QVERIFY2(std::holds_alternative<QString>(own), "the own reader took damage for a picture");
        QCOMPARE(std::holds_alternative<QString>(plain), outcome == "both fail");
    }
}

// The vector loops (SSE2, and AVX2 where the processor has it) against the plain formulas, on random samples of
// every length up to a few vectors: their tails, extreme colours and clamping included.
void TestEngineCutter::sampleKernelsEqualThePlainLoops()
{
    std::srand(7);
    const auto randomBytes = [](int n) {
        std::vector<unsigned char> v(std::size_t(n) + 1);
        for (unsigned char& b : v)
            b = std::rand() % 4 == 0 ? (std::rand() % 2 ? 255 : 0) : static_cast<unsigned char>(std::rand());
        return v;
    };
    const auto clamped = [](long v) { return static_cast<unsigned char>(std::clamp(v, 0L, 255L)); };
    for (int n = 1; n <= 70; ++n) {
        const std::vector<unsigned char> a = randomBytes(n), b = randomBytes(n), c = randomBytes(n);
        std::vector<unsigned char> out(3 * std::size_t(n)), expected(3 * std::size_t(n));
        kernels::YccToRgb(a.data(), b.data(), c.data(), n, out.data());
        for (int x = 0; x < n; ++x) {
            const long z = long(b[x]) - 128, w = long(c[x]) - 128;
            expected[3 * x] = clamped(a[x] + ((91881 * w + 32768) >> 16));
            expected[3 * x + 1] = clamped(a[x] + ((-22554 * z - 46802 * w + 32768) >> 16));
            expected[3 * x + 2] = clamped(a[x] + ((116130 * z + 32768) >> 16));
        }
        QVERIFY2(out == expected, qPrintable(QStringLiteral("YccToRgb, %1 pixels").arg(n)));
        if (n == 1) {
            // Every pair of chroma samples, with dark, middle and bright luma: the vector loops' roundings.
            std::vector<unsigned char> luma, cb, cr;
            for (int y : {0, 128, 255})
                for (int u = 0; u < 256; ++u)
                    for (int v = 0; v < 256; ++v) {
                        luma.push_back(static_cast<unsigned char>(y));
                        cb.push_back(static_cast<unsigned char>(u));
                        cr.push_back(static_cast<unsigned char>(v));
                    }
            std::vector<unsigned char> all(3 * luma.size()), plain(3 * luma.size());
            kernels::YccToRgb(luma.data(), cb.data(), cr.data(), int(luma.size()), all.data());
            for (std::size_t x = 0; x < luma.size(); ++x) {
                const long z = long(cb[x]) - 128, w = long(cr[x]) - 128;
                plain[3 * x] = clamped(luma[x] + ((91881 * w + 32768) >> 16));
                plain[3 * x + 1] = clamped(luma[x] + ((-22554 * z - 46802 * w + 32768) >> 16));
                plain[3 * x + 2] = clamped(luma[x] + ((116130 * z + 32768) >> 16));
            }
            QVERIFY2(all == plain, "YccToRgb, every chroma pair");
        }
        kernels::Interleave(a.data(), b.data(), c.data(), n, out.data());
        for (int x = 0; x < n; ++x) {
            expected[3 * x] = a[x];
            expected[3 * x + 1] = b[x];
            expected[3 * x + 2] = c[x];
        }
        QVERIFY2(out == expected, qPrintable(QStringLiteral("Interleave, %1 pixels").arg(n)));
        std::uint64_t squared = 0;
        for (int x = 0; x < n; ++x)
            squared += std::uint64_t((a[x] - b[x]) * (a[x] - b[x]));
        QCOMPARE(kernels::SquaredDifference(a.data(), b.data(), std::size_t(n)), squared);
        for (const bool twoRows : {false, true}) {
            std::vector<std::int16_t> sums(std::size_t(n) + 2);
            kernels::ColumnSums(a.data(), twoRows ? b.data() : nullptr, n, sums.data() + 1);
            std::vector<std::int16_t> expectedSums(std::size_t(n) + 2);
            for (int j = 0; j < n; ++j)
                expectedSums[std::size_t(j) + 1] = std::int16_t(twoRows ? a[j] * 3 + b[j] : a[j]);
            expectedSums[0] = expectedSums[1];
            expectedSums[std::size_t(n) + 1] = expectedSums[std::size_t(n)];
            QVERIFY2(sums == expectedSums, qPrintable(QStringLiteral("ColumnSums, %1 columns").arg(n)));
            const int even = twoRows ? 8 : 1, odd = twoRows ? 7 : 2, shift = twoRows ? 4 : 2;
            std::vector<unsigned char> wide(2 * std::size_t(n)), expectedWide(2 * std::size_t(n));
            kernels::Widen(sums.data() + 1, n, even, odd, shift, wide.data());
            for (int j = 1; j <= n; ++j) {
                expectedWide[2 * std::size_t(j - 1)] = static_cast<unsigned char>((sums[j] * 3 + sums[j - 1] + even) >> shift);
                expectedWide[2 * std::size_t(j - 1) + 1] = static_cast<unsigned char>((sums[j] * 3 + sums[j + 1] + odd) >> shift);
            }
            QVERIFY2(wide == expectedWide, qPrintable(QStringLiteral("Widen, %1 columns").arg(n)));
        }
    }
}

QTEST_GUILESS_MAIN(TestEngineCutter)
#include "test_engine_cutter.moc"

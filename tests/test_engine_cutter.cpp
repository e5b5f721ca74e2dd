// The in-process splitter: cell geometry and order, tile names, leftover pixels, other picture formats, tiles
// written under temporary names, any number of tiles under a low limit of open files, the pulse, the same tiles
// whatever the number of threads that encode them, and --verify's judgement of sound and damaged tiles.

#include "engine/reencode/reencodecutter.h"
#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "engine/base/pulse.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/lossless/losslesscutter.h"
#include "engine/picture/planestream.h"
#include "engine/picture/samplekernels.h"
#include "engine/picture/tileverifier.h"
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
#include <cmath>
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
    void planesTransformedApartAreTheDecoders_data();
    void planesTransformedApartAreTheDecoders();
    void verifyJudgesTilesByLibjpeg_data();
    void verifyJudgesTilesByLibjpeg();
    void squaredDifferenceEqualsThePlainSum();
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

void TestEngineCutter::planesTransformedApartAreTheDecoders_data()
{
    // The cut decodes the planes with the inverse DCT left to the thread that encodes: the planes transformed
    // there, row of MCUs by row of MCUs on another thread, must be libjpeg's own to the sample (edges included:
    // odd sizes put the last chroma sample half outside).
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deferred");
    const QList<QSize> sizes{{101, 67}, {96, 64}, {3, 5}, {1, 1}, {17, 33}};
    for (const bool deferred : {false, true})
        for (const QString kind : {"420", "422", "444", "gray", "rgb", "cmyk", "progressive", "restart"})
            for (const QSize size : sizes)
                QTest::addRow("%s %dx%d%s", qPrintable(kind), size.width(), size.height(),
                              deferred ? ", transformed apart" : "")
                    << size << kind << deferred;
}

void TestEngineCutter::planesTransformedApartAreTheDecoders()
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
    if (deferred) // a multi-scan picture is decoded whole; a build without libjpeg's internal interface never defers
        QCOMPARE(planes.deferTransforms(), DeferredIdct::available() && kind != "progressive");
    JpegDecoder decoder;
    decoder.open(path);
    decoder.startPlanes();
    const int components = planes.header().components;
    std::vector<std::vector<unsigned char>> rows[4];
    std::vector<unsigned char*> pointers[4];
    unsigned char** expected[4] = {};
    for (int c = 0; c < components; ++c) {
        rows[c].assign(std::size_t(planes.header().vSampling[c]) * 8,
                       std::vector<unsigned char>(std::size_t(decoder.planeWidth(c))));
        for (auto& row : rows[c])
            pointers[c].push_back(row.data());
        expected[c] = pointers[c].data();
    }
    // Rows of blocks of each component: of its rows, rounded up (libjpeg's downsampled height).
    int blockRows[4] = {};
    for (int c = 0; c < components; ++c) {
        const int height = (size.height() * planes.header().vSampling[c] + planes.vMax() - 1) / planes.vMax();
        blockRows[c] = (height + 7) / 8;
    }
    PlaneWork work;
    for (int mcuRow = 0, y = 0; y < size.height(); ++mcuRow) {
        y = std::min(size.height(), y + planes.vMax() * 8);
        planes.decodeUpTo(y);
        planes.takeWork(work);
        std::thread([&work] { work.complete(); }).join();
        QVERIFY(decoder.readPlanes(expected) > 0);
        for (int c = 0; c < components; ++c)
            for (int i = 0; i < planes.header().vSampling[c] * 8; ++i) {
                const int r = mcuRow * planes.header().vSampling[c] * 8 + i;
                if (r >= blockRows[c] * 8)
                    break; // below the component's last row of blocks libjpeg leaves the rows as they were
                QVERIFY2(std::equal(rows[c][std::size_t(i)].begin(), rows[c][std::size_t(i)].end(), planes.row(c, r)),
                         qPrintable(QStringLiteral("component %1, row %2 differs").arg(c).arg(r)));
            }
    }
}

void TestEngineCutter::verifyJudgesTilesByLibjpeg_data()
{
    // --verify decodes every tile and the picture again with libjpeg and compares them: a sound tile passes
    // (a lossless one sample for sample), a damaged one is refused or found different, a lossless tile that is not
    // its rectangle's fails. The picture is 96 x 64 (4:2:0) cut 2 x 2, damage done to tile 1's file. The pictures
    // found by fuzzing are held against themselves: libjpeg is the judge of what they hold.
    QTest::addColumn<QString>("picture"); // "" for the 96 x 64 one, else a file of tests/data
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QString>("damage");
    // "exact", "close" (PSNR above 30 dB), "differs" (tile 1 not identical, the others are), "low" (tile 1's PSNR
    // below 30 dB, the others' above: a re-encoded tile is judged by its PSNR) or "refused"
    QTest::addColumn<QString>("outcome");
    QTest::newRow("lossless, sound") << "" << true << "none" << "exact";
    QTest::newRow("lossless, a byte of the scan flipped") << "" << true << "flipped" << "differs";
    QTest::newRow("lossless, a neighbour's blocks") << "" << true << "neighbour" << "differs";
    QTest::newRow("lossless, cut short") << "" << true << "short" << "refused";
    QTest::newRow("lossless, smaller than its rectangle") << "" << true << "smaller" << "refused";
    QTest::newRow("lossless, other chroma sampling") << "" << true << "444" << "refused";
    QTest::newRow("re-encoded, sound") << "" << false << "none" << "close";
    QTest::newRow("re-encoded, a byte of the scan flipped") << "" << false << "flipped" << "low";
    QTest::newRow("re-encoded, a marker in the scan") << "" << false << "marker" << "refused";
    QTest::newRow("re-encoded, cut short") << "" << false << "short" << "refused";
    QTest::newRow("fill bytes before a stuffed zero") << "damaged/ff-run-in-scan.jpg" << true << "none" << "exact";
    QTest::newRow("no end marker") << "damaged/scan-without-end.jpg" << true << "none" << "refused";
}

void TestEngineCutter::verifyJudgesTilesByLibjpeg()
{
    QFETCH(QString, picture);
    QFETCH(bool, lossless);
    QFETCH(QString, damage);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QList<TileVerifier::Tile> tiles;
    QString path;
    try {
        if (!picture.isEmpty()) {
            // The picture is its own single tile.
            path = testDataPath(picture);
            JpegDecoder header;
            header.open(path);
            tiles << TileVerifier::Tile{QRect(0, 0, header.header().width, header.header().height), path, "t1"};
        } else if (lossless) {
            path = writeTestJpeg(dir.filePath("p.jpg"), 96, 64, JpegFixtureOptions{});
            LosslessCutter cutter;
            cutter.open(path);
            const QList<QRect> cells = cutter.grid(2, 2);
            QStringList files;
            for (int k = 0; k < cells.size(); ++k)
                files << dir.filePath(QStringLiteral("t%1.jpg").arg(k + 1));
            cutter.writeTiles(cells, [&](int k) { return files[k]; }, nullptr);
            for (int k = 0; k < cells.size(); ++k)
                tiles << TileVerifier::Tile{cells[k], files[k], QFileInfo(files[k]).fileName()};
        } else {
            path = writeTestJpeg(dir.filePath("p.jpg"), 96, 64, JpegFixtureOptions{});
            ReencodeCutter cutter;
            cutter.setRows(2);
            cutter.setCols(2);
            QVERIFY(LoadPictureInto(cutter, path));
            QStringList files;
            cutter.writeTiles(
                [&](int k) {
                    files << dir.filePath(QStringLiteral("t%1.jpg").arg(k + 1));
                    return files.last();
                },
                85, nullptr);
            for (int k = 0; k < files.size(); ++k)
                tiles << TileVerifier::Tile{cutter.grid().cell(k), files[k], QFileInfo(files[k]).fileName()};
        }
    } catch (const CutFailure& failure) {
        QFAIL(qPrintable(failure.description()));
    }

    // The damage, to tile 1's file.
    QFile file(tiles[0].file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const qsizetype scan = bytes.indexOf("\xFF\xDA");
    const qsizetype middle = scan + (bytes.size() - scan) / 2;
    if (damage == "flipped")
        bytes[middle] = char(bytes[middle] ^ 0x10);
    else if (damage == "marker")
        bytes[middle] = '\xFF', bytes[middle + 1] = '\xD2'; // a restart marker where none may come
    else if (damage == "short")
        bytes = bytes.left(middle) + "\xFF\xD9";
    else if (damage == "neighbour")
        tiles[0].file = tiles[1].file;
    if (damage == "smaller" || damage == "444") {
        JpegFixtureOptions options;
        options.sampling444 = damage == "444";
        writeTestJpeg(tiles[0].file, damage == "smaller" ? 40 : 48, 32, options);
    } else if (damage != "none" && damage != "neighbour") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
    }

    Pulse pulse(nullptr);
    QList<TileVerifier::Difference> differences;
    try {
        differences = TileVerifier::compare(TileVerifier::planesOf(path, !lossless), tiles, 1, pulse);
    } catch (const CutFailure& failure) {
        QVERIFY2(outcome == "refused", qPrintable(failure.description()));
        if (picture.isEmpty()) { // else the picture is its own tile, and libjpeg refuses it as the picture first
            QCOMPARE(failure.cell(), 0);
            QVERIFY2(failure.description().startsWith("Tile t1"), qPrintable(failure.description()));
        }
        return;
    }
    QVERIFY2(outcome != "refused", "a damaged tile passed");
    QCOMPARE(differences.size(), tiles.size());
    for (qsizetype k = 0; k < differences.size(); ++k) {
        QVERIFY(differences[k].samples > 0);
        if (k == 0 && outcome == "differs")
            QVERIFY2(!differences[k].identical(), "a tile that differs passed as identical");
        else if (k == 0 && outcome == "low")
            QVERIFY2(differences[k].psnrDb() < 30, qPrintable(QString::number(differences[k].psnrDb())));
        else if (outcome == "close" || outcome == "low")
            QVERIFY2(differences[k].psnrDb() > 30 && std::isfinite(differences[k].psnrDb()),
                     qPrintable(QString::number(differences[k].psnrDb())));
        else
            QVERIFY2(differences[k].identical(), qPrintable(QStringLiteral("tile %1 differs").arg(k + 1)));
    }
}

// The comparison's vector loops (SSE2, and AVX2 where the processor has it) against the plain sum, on random
// samples of every length up to a few vectors: their tails and the extreme differences included.
void TestEngineCutter::squaredDifferenceEqualsThePlainSum()
{
    std::srand(7);
    const auto randomBytes = [](int n) {
        std::vector<unsigned char> v(std::size_t(n) + 1);
        for (unsigned char& b : v)
            b = std::rand() % 4 == 0 ? (std::rand() % 2 ? 255 : 0) : static_cast<unsigned char>(std::rand());
        return v;
    };
    for (int n = 1; n <= 70; ++n) {
        const std::vector<unsigned char> a = randomBytes(n), b = randomBytes(n);
        std::uint64_t squared = 0;
        for (int x = 0; x < n; ++x)
            squared += std::uint64_t((a[x] - b[x]) * (a[x] - b[x]));
        QCOMPARE(kernels::SquaredDifference(a.data(), b.data(), std::size_t(n)), squared);
    }
    // Long enough for the vector lanes to be flushed on the way: every sample 255 apart.
    const std::vector<unsigned char> white(300000, 255), black(300000, 0);
    QCOMPARE(kernels::SquaredDifference(white.data(), black.data(), white.size()),
             std::uint64_t(255 * 255) * white.size());
}

QTEST_GUILESS_MAIN(TestEngineCutter)
#include "test_engine_cutter.moc"

// Tiles as users of other tools expect them: cut as displayed (EXIF orientation), no orientation tag or other
// metadata carried over, ICC profile copied, grayscale, 4:4:4 and CMYK kept.

#include "engine/base/exiforientation.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"

#include <QColor>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

#include <jpeglib.h>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// Integer halving picks the middle pixel, so a 160 x 120 tile is sampled at (80, 60), the centre
// of its single cell, well away from neighbouring cells.
QColor centreColour(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Builds the expected tile name: the source's base name, an underscore and the one-based number
// padded to four digits. For example, "turned" and 3 give turned_0003.jpg.
QString tilePath(const QTemporaryDir& dir, const QString& base, int number)
{
    return dir.filePath(QStringLiteral("%1_%2.jpg").arg(base).arg(number, 4, 10, QLatin1Char('0')));
}

} // namespace

class TestEngineColour : public QObject {
    Q_OBJECT

private slots:
    void cutAsDisplayed_data();
    void cutAsDisplayed();
    void iccProfileIsCopied_data();
    void iccProfileIsCopied();
    void grayscaleStaysGrayscale();
    void samplingIsKept_data();
    void samplingIsKept();
    void cmykColoursMatch_data();
    void cmykColoursMatch();
    void coloursOnEveryGrid_data();
    void coloursOnEveryGrid();
    void rgbFileKeepsItsColours();
    void exifOrientationParsing_data();
    void exifOrientationParsing();
};

void TestEngineColour::cutAsDisplayed_data()
{
    QTest::addColumn<int>("orientation");
    // Covers the eight EXIF orientation values, one row each.
    for (int o = 1; o <= 8; ++o)
        QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o;
}

void TestEngineColour::cutAsDisplayed()
{
    QFETCH(int, orientation);
    // The picture as the user sees it: 480 x 240, a 2 x 3 grid of coloured cells. The file stores it turned so
    // that its EXIF orientation brings it back.
    const QImage displayed = colouredGrid(480, 240, 2, 3);
    // For orientations that swap axes, the file stores a 240 x 480 picture. StoredPixelOf gives
    // each displayed pixel its stored place, so the loop builds the stored image that the tag
    // turns back into the displayed one.
    const bool swap = OrientationSwapsAxes(orientation);
    const int storedW = swap ? 240 : 480;
    const int storedH = swap ? 480 : 240;
    QImage stored(storedW, storedH, QImage::Format_RGB888);
    for (int dy = 0; dy < 240; ++dy)
        for (int dx = 0; dx < 480; ++dx) {
            int sx = 0, sy = 0;
            StoredPixelOf(orientation, dx, dy, storedW, storedH, sx, sy);
            stored.setPixelColor(sx, sy, displayed.pixelColor(dx, dy));
        }
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.exifOrientation = orientation;
    options.sampling444 = true;
    const QString picture = writeTestJpeg(dir.filePath("turned.jpg"), stored, options);

    // Qt's own reader, turning by the tag, shows the intended picture: the fixture is right.
    QImageReader reader(picture);
    reader.setAutoTransform(true);
    const QImage shown = reader.read();
    QCOMPARE(shown.size(), QSize(480, 240));
    // With 3 columns and 2 rows, each cell is 160 x 120, so (80, 60) and (400, 180) are the
    // centres of the first and the last cell.
    QVERIFY(coloursNear(shown.pixelColor(80, 60), cellColour(0), 16));
    QVERIFY(coloursNear(shown.pixelColor(400, 180), cellColour(5), 16));

    // The grid has 2 rows and 3 columns. Tiles are written beside the source and numbered row by
    // row from 1, so tile k + 1 must measure 480 / 3 by 240 / 2 and carry cell k's colour.
    const CutResult result = cutPicture(picture, dir.path(), 2, 3);
    QVERIFY(result.failures.isEmpty());
    for (int k = 0; k < 6; ++k) {
        const QString tile = tilePath(dir, "turned", k + 1);
        const JpegFileInfo info = readJpegInfo(tile);
        QCOMPARE(info.width, 160);
        QCOMPARE(info.height, 120);
        QVERIFY2(!info.hasExif, "a tile carries no EXIF block, so no orientation tag either");
        QVERIFY(coloursNear(centreColour(decodeJpeg(tile)), cellColour(k), 16));
    }
}

void TestEngineColour::iccProfileIsCopied_data()
{
    QTest::addColumn<int>("length");
    // One APP2 marker holds at most 65519 profile bytes after its 14-byte ICC_PROFILE header. So
    // 560 bytes fit in one marker, while 150000 need three, and every tile must give back the same
    // bytes.
    QTest::newRow("small profile") << 560;
    QTest::newRow("profile over several markers") << 150000;
}

void TestEngineColour::iccProfileIsCopied()
{
    QFETCH(int, length);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.icc = fakeIccProfile(length);
    // The source is given an EXIF block, so an EXIF-free tile shows that the block was dropped
    // rather than absent from the start.
    options.exifOrientation = 1;
    const QString picture = writeTestJpeg(dir.filePath("icc.jpg"), 90, 60, options);
    QCOMPARE(readJpegInfo(picture).icc, options.icc);
    QVERIFY(cutPicture(picture, dir.path(), 2, 3).failures.isEmpty());
    for (int k = 1; k <= 6; ++k) {
        const JpegFileInfo info = readJpegInfo(tilePath(dir, "icc", k));
        QCOMPARE(info.icc, options.icc);
        QVERIFY(!info.hasExif);
    }
    // A source without a profile gives tiles without one.
    const QString plain = writeTestJpeg(dir.filePath("plain.jpg"), 90, 60);
    QVERIFY(cutPicture(plain, dir.path(), 1, 1).failures.isEmpty());
    QVERIFY(readJpegInfo(tilePath(dir, "plain", 1)).icc.isEmpty());
}

void TestEngineColour::grayscaleStaysGrayscale()
{
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.grayscale = true;
    const QString picture = writeTestJpeg(dir.filePath("gray.jpg"), colouredGrid(300, 200, 2, 3), options);
    QVERIFY(cutPicture(picture, dir.path(), 2, 3).failures.isEmpty());
    for (int k = 0; k < 6; ++k) {
        const QString tile = tilePath(dir, "gray", k + 1);
        const JpegFileInfo info = readJpegInfo(tile);
        QCOMPARE(info.components, 1);
        QCOMPARE(info.colorSpace, int(JCS_GRAYSCALE));
        // The decoded red channel is compared with the gray level that qGray gives for the cell's
        // colour, allowing 6 levels of JPEG loss.
        const int expected = qGray(cellColour(k).rgb());
        QVERIFY(std::abs(centreColour(decodeJpeg(tile)).red() - expected) <= 6);
    }
}

void TestEngineColour::samplingIsKept_data()
{
    QTest::addColumn<bool>("sampling444");
    QTest::addColumn<int>("lumaFactor");
    // lumaFactor is the expected luma sampling factor in both directions: 1 for 4:4:4 and 2 for
    // 4:2:0. The chroma components stay at 1 either way.
    QTest::newRow("4:4:4") << true << 1;
    QTest::newRow("4:2:0") << false << 2;
}

void TestEngineColour::samplingIsKept()
{
    QFETCH(bool, sampling444);
    QFETCH(int, lumaFactor);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.sampling444 = sampling444;
    const QString picture = writeTestJpeg(dir.filePath("s.jpg"), 96, 64, options);
    QVERIFY(cutPicture(picture, dir.path(), 2, 2).failures.isEmpty());
    // Cutting 96 x 64 into a 2 x 2 grid gives 48 x 32 tiles. The last tile is the one inspected.
    const JpegFileInfo info = readJpegInfo(tilePath(dir, "s", 4));
    QCOMPARE(info.components, 3);
    QCOMPARE(info.hSampling[0], lumaFactor);
    QCOMPARE(info.vSampling[0], lumaFactor);
    QCOMPARE(info.hSampling[1], 1);
    QCOMPARE(info.vSampling[2], 1);
}

void TestEngineColour::cmykColoursMatch_data()
{
    QTest::addColumn<bool>("ycck");
    QTest::addColumn<int>("colorSpace");
    QTest::newRow("CMYK") << false << int(JCS_CMYK);
    QTest::newRow("YCCK") << true << int(JCS_YCCK);
}

void TestEngineColour::cmykColoursMatch()
{
    QFETCH(bool, ycck);
    QFETCH(int, colorSpace);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.cmyk = true;
    options.ycck = ycck;
    const QString picture = writeTestJpeg(dir.filePath("print.jpg"), colouredGrid(300, 200, 2, 3), options);
    QCOMPARE(readJpegInfo(picture).components, 4);
    QCOMPARE(readJpegInfo(picture).colorSpace, colorSpace);
    QVERIFY(cutPicture(picture, dir.path(), 2, 3).failures.isEmpty());
    const QImage sourceByQt = QImage(picture).convertToFormat(QImage::Format_RGB888);
    QVERIFY(!sourceByQt.isNull());
    for (int k = 0; k < 6; ++k) {
        const QString tile = tilePath(dir, "print", k + 1);
        const JpegFileInfo info = readJpegInfo(tile);
        QCOMPARE(info.components, 4);
        QCOMPARE(info.colorSpace, colorSpace);
        // The Adobe marker records how a four-component file's samples were transformed. Without
        // it, readers could not tell CMYK from YCCK.
        QVERIFY(info.hasAdobe);
        // Both decoders agree with the source: libjpeg with the Adobe convention, and Qt's own reader.
        QVERIFY(coloursNear(centreColour(decodeJpeg(tile)), cellColour(k), 12));
        const QImage tileByQt = QImage(tile);
        // The 300 x 200 source has 100 x 100 cells in 3 columns, so tile k sits at column k % 3
        // and row k / 3. For example, k = 4 maps to (150, 150).
        const QPoint centre((k % 3) * 100 + 50, (k / 3) * 100 + 50);
        QVERIFY(coloursNear(centreColour(tileByQt), sourceByQt.pixelColor(centre), 12));
    }
}

void TestEngineColour::coloursOnEveryGrid_data()
{
    // Every colour space a JPEG can hold, cut on grids whose cells fall on whole chroma samples (the tiles are
    // fed from the file's own sample planes) and on grids whose cells do not or whose picture is turned (the
    // tiles are fed decoded rows).
    QTest::addColumn<QString>("space");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("orientation");
    // Six colour spaces times three grids give 18 rows. Only the 2 x 3 grid uses orientation 3,
    // the turned case.
    for (const char* space : {"YCbCr 4:2:0", "YCbCr 4:4:4", "RGB (Adobe)", "RGB (component ids)", "CMYK", "YCCK"}) {
        for (const auto& [rows, cols, orientation] : {std::tuple{2, 2, 1}, {3, 3, 1}, {2, 3, 3}}) {
            const QString name = QStringLiteral("%1, %2 x %3, orientation %4").arg(space).arg(rows).arg(cols).arg(orientation);
            QTest::newRow(qPrintable(name)) << QString(space) << rows << cols << orientation;
        }
    }
}

void TestEngineColour::coloursOnEveryGrid()
{
    QFETCH(QString, space);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, orientation);
    // Cells of 101 x 67 pixels: odd sizes, so a 3 x 3 grid of a subsampled source cannot be cut by its planes.
    const int cellW = rows == 3 ? 101 : 100;
    const int cellH = rows == 3 ? 67 : 66;
    JpegFixtureOptions options;
    options.sampling444 = space == "YCbCr 4:4:4";
    options.rgb = space.startsWith("RGB");
    options.rgbIdsOnly = space == "RGB (component ids)";
    options.cmyk = space == "CMYK" || space == "YCCK";
    options.ycck = space == "YCCK";
    options.exifOrientation = orientation;
    QTemporaryDir dir;
    // Orientation 3 shows the stored picture turned half round: store the grid turned, so it displays upright.
    QImage shown = colouredGrid(cols * cellW, rows * cellH, rows, cols);
    // Mirroring both ways is a half turn, which orientation 3 reverses on display.
    const QImage stored = orientation == 3 ? shown.mirrored(true, true) : shown;
    const QString picture = writeTestJpeg(dir.filePath("src.jpg"), stored, options);
    // Checks that the fixture wrote the intended colour space, so that each row really tests the
    // space it names.
    const int expectedSpace = options.rgb ? int(JCS_RGB)
                              : options.cmyk ? (options.ycck ? int(JCS_YCCK) : int(JCS_CMYK))
                                             : int(JCS_YCbCr);
    QCOMPARE(readJpegInfo(picture).colorSpace, expectedSpace);

    const CutResult result = cutPicture(picture, dir.path(), rows, cols);
    QVERIFY(result.failures.isEmpty());
    for (int k = 0; k < rows * cols; ++k) {
        const QImage tile = decodeJpeg(tilePath(dir, "src", k + 1));
        QCOMPARE(tile.size(), QSize(cellW, cellH));
        // Qt's reader too: the tile says which colour space its samples are in.
        const QImage tileByQt = QImage(tilePath(dir, "src", k + 1)).convertToFormat(QImage::Format_RGB888);
        // Each tile is decoded twice, by libjpeg and by Qt, and both results must match the cell's
        // colour within 12 per channel.
        for (const QImage& decoded : {tile, tileByQt}) {
            const QColor centre = centreColour(decoded);
            QVERIFY2(coloursNear(centre, cellColour(k), 12),
                     qPrintable(QStringLiteral("tile %1: %2 instead of %3").arg(k + 1).arg(centre.name(),
                                                                                      cellColour(k).name())));
        }
    }
}

void TestEngineColour::rgbFileKeepsItsColours()
{
    // The file as `cjpeg -rgb` writes it (tests/data/damaged/README.md).
    QTemporaryDir dir;
    const QString picture = dir.filePath("rgb.jpg");
    QVERIFY(QFile::copy(testDataPath("damaged/rgb-adobe-transform0.jpg"), picture));
    // A 1 x 1 grid makes the single tile the whole picture, so tile and source can be compared at
    // the same coordinates.
    QVERIFY(cutPicture(picture, dir.path(), 1, 1, 95).failures.isEmpty());
    const QImage source = decodeJpeg(picture);
    // Pins the source's decoded colour at (5, 5), so the tile is compared against a known reading
    // of the source rather than just any consistent one.
    QCOMPARE(source.pixelColor(5, 5), QColor(20, 27, 30));
    const QImage tile = decodeJpeg(tilePath(dir, "rgb", 1));
    QCOMPARE(tile.size(), source.size());
    for (const QPoint p : {QPoint(5, 5), QPoint(32, 24), QPoint(60, 44)})
        QVERIFY(coloursNear(tile.pixelColor(p), source.pixelColor(p), 8));
}

void TestEngineColour::exifOrientationParsing_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("orientation");
    // The length is passed explicitly because the literals contain zero bytes. Without it, the
    // array would end at the first zero.
    const QByteArray le = QByteArray("Exif\0\0II\x2a\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    const QByteArray be = QByteArray("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0", 32);
    QTest::newRow("little-endian 6") << le << 6;
    QTest::newRow("big-endian 8") << be << 8;
    // The remaining rows alter or shorten the little-endian block, or hold no EXIF at all. Each of
    // them must yield 1.
    QByteArray outOfRange = le;
    outOfRange[24] = 9;
    QTest::newRow("value 9 is ignored") << outOfRange << 1;
    QByteArray farOffset = le;
    farOffset[10] = '\x7f';
    QTest::newRow("IFD beyond the block") << farOffset << 1;
    QTest::newRow("cut short") << le.left(20) << 1;
    QTest::newRow("not EXIF") << QByteArray("XMP data here, nothing else") << 1;
    QTest::newRow("empty") << QByteArray() << 1;
}

void TestEngineColour::exifOrientationParsing()
{
    QFETCH(QByteArray, block);
    QFETCH(int, orientation);
    // The parser receives a raw pointer and a byte count, so the shortened and empty rows also
    // test that it stays within the given length.
    QCOMPARE(ExifOrientation(reinterpret_cast<const unsigned char*>(block.constData()), std::size_t(block.size())),
             orientation);
}

QTEST_GUILESS_MAIN(TestEngineColour)
#include "test_engine_colour.moc"

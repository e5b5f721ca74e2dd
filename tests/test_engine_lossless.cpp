// LosslessCutter: tiles cut in the compressed domain equal the source's pixels of their rectangles sample for
// sample (decoded without chroma smoothing), for every sampling, progressive, CMYK and turned pictures; cut lines
// on the block grid; all or nothing.

#include "engine/lossless/losslesscutter.h"
#include "engine/base/tilegrid.h"
#include "engine/base/picturelimits.h"
#include "services/failure.h"
#include "support/cuttiles.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/jpegsamples.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;
using namespace tessarine::test;

// Each private slot is one test; a slot ending in _data only fills the rows that QFETCH reads in
// the slot of the same name, which QtTest runs once per row, in the order the slots are declared.
class TestEngineLossless : public QObject {
    Q_OBJECT

private slots:
    void cuts_data();
    void cuts();
    void tilesEqualTheSource_data();
    void tilesEqualTheSource();
    void turnedPictureIsCutAlongItsDisplayedGrid();
    void dcDifferencesTheSourceNeverHad();
    void bitCopyAndCoefficientsGiveTheSamePixels_data();
    void bitCopyAndCoefficientsGiveTheSamePixels();
    void aScanFollowedByAComment();
    void refused_data();
    void refused();
    void damagedIsRefusedAtEveryGrid_data();
    void damagedIsRefusedAtEveryGrid();
    void unusualFilesAreCutExactly_data();
    void unusualFilesAreCutExactly();
    void aTileThatCannotBeWrittenLeavesNothing();
    void tooBigIsRefusedBeforeReading();
    void smallChunksGiveTheSameTiles_data();
    void smallChunksGiveTheSameTiles();
    void theMemoryLimitBindsOnlyTheGeneralWay();
    void damageFoundLateLeavesNothing_data();
    void damageFoundLateLeavesNothing();
};

namespace {

// A picture made by cjpeg with the given sampling ("2x1": 4:2:2); "" when cjpeg is not installed.
QString cjpegPicture(const QString& folder, const QString& name, int width, int height, const QString& sample,
                     bool progressive, bool arithmetic = false, const QStringList& more = {})
{
    // Looks cjpeg up on the PATH; an empty answer makes the helper return an empty string, which
    // every caller turns into QSKIP rather than a failure.
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpeg.isEmpty())
        return QString();
    const QString ppm = folder + QStringLiteral("/") + name + QStringLiteral(".ppm");
    const QString jpeg = folder + QStringLiteral("/") + name + QStringLiteral(".jpg");
    JpegFixtureOptions options;
    // The drawn picture is written at 4:4:4 and decoded to PPM, so cjpeg starts from
    // full-resolution pixels and the result has only the sampling asked for in sample.
    options.sampling444 = true;
    const QString drawn = writeTestJpeg(folder + QStringLiteral("/") + name + QStringLiteral("-drawn.jpg"), width,
                                        height, options);
    // A PPM that cannot be saved is reported like a missing cjpeg, with an empty string.
    if (!decodeJpeg(drawn).save(ppm, "PPM"))
        return QString();
    // The sample string goes to cjpeg unchanged: "2x1" gives 4:2:2, "1x2" 4:4:0, "2x2" 4:2:0,
    // "4x1" 4:1:1 and "1x1" 4:4:4 or grayscale.
    QStringList arguments{QStringLiteral("-quality"), QStringLiteral("88"), QStringLiteral("-sample"), sample};
    if (progressive)
        arguments << QStringLiteral("-progressive");
    if (arithmetic)
        arguments << QStringLiteral("-arithmetic");
    // The extra options go before the input file, which cjpeg expects last; it is appended in the
    // start call.
    arguments << more;
    QProcess p;
    // cjpeg writes the JPEG to its standard output, so that output is sent straight into the .jpg
    // file.
    p.setStandardOutputFile(jpeg);
    p.start(cjpeg, arguments << ppm);
    // The path is returned only when cjpeg finished within the default wait and exited with 0; any
    // other end gives an empty string.
    return p.waitForFinished() && p.exitCode() == 0 ? jpeg : QString();
}

// The cells are in displayed coordinates as grid() returned them, and files[k] is the tile written
// for cells[k].
struct LosslessRun {
    QList<QRect> cells;
    QStringList files;
};

// Opens, lays out the grid, names the tiles and writes them; any Failure the cutter throws passes
// to the caller, which the refusal tests catch with failureOf.
LosslessRun cutLosslessly(const QString& picture, const QString& folder, int rows, int cols, bool bitCopy = true,
                          const LosslessCutter::Limits& limits = {})
{
    LosslessCutter cutter;
    cutter.setCodedBitCopy(bitCopy);
    cutter.setLimits(limits);
    cutter.open(picture);
    LosslessRun run;
    run.cells = cutter.grid(rows, cols);
    // Names run 1-based with four zero-padded digits (tile_0001.jpg for k = 0), the same names
    // tileNames("tile", 1, n) gives, so filesIn can be compared with them.
    for (int k = 0; k < run.cells.size(); ++k)
        run.files << folder + QStringLiteral("/tile_%1.jpg").arg(k + 1, 4, 10, QLatin1Char('0'));
    // The callback maps a cell index to its file; because it indexes run.files, it must only be
    // asked for indices below cells.size().
    cutter.writeTiles(run.cells, [&](int k) { return run.files[k]; }, nullptr);
    return run;
}

// The same seed always gives the same noise, so the damage offsets of the late-damage tests fall
// into the same kind of bytes on every run.
QImage noiseImage(int width, int height, quint32 seed)
{
    QImage noise(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    return noise;
}

// A baseline 4:2:0 picture of noise, whose scan is long and full of stuffed 0xFF bytes.
QString noisePicture(const QString& path, int width, int height)
{
    // The fixed seed 11 keeps this picture's bytes the same from run to run.
    return writeTestJpeg(path, noiseImage(width, height, 11));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array; the chunk test checks for that so that
    // two empty tiles cannot compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each row gives a length, a part count, a block size and whether the grid is anchored at the far
// end, with the edges expected from blockSnappedEdges; an empty list means the cut is refused.
void TestEngineLossless::cuts_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("block");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("one part") << 333 << 1 << 16 << false << QList<int>{0, 333};
    // Interior edges go to the block edge nearest the even split: 333 / 3 = 111 goes to 112 and
    // 222 to 224, and the last part runs to 333, ending inside a block.
    QTest::newRow("nearest edges, last part to the edge") << 333 << 3 << 16 << false << QList<int>{0, 112, 224, 333};
    // Measured from the far end, the same snapped distances 112 and 224 give edges 333 − 224 = 109
    // and 333 − 112 = 221, so here the first part is the short one.
    QTest::newRow("grid anchored at the far end") << 333 << 3 << 16 << true << QList<int>{0, 109, 221, 333};
    QTest::newRow("8-pixel blocks") << 100 << 3 << 8 << false << QList<int>{0, 32, 64, 100};
    QTest::newRow("whole blocks divide evenly") << 640 << 4 << 16 << false << QList<int>{0, 160, 320, 480, 640};
    // 36 / 2 = 18 goes to 16, leaving a last part of 20 pixels, one block and a partial one.
    QTest::newRow("a last part smaller than a block") << 36 << 2 << 16 << false << QList<int>{0, 16, 36};
    QTest::newRow("two cuts on one edge") << 20 << 3 << 16 << false << QList<int>{};
    QTest::newRow("two cuts on one edge, far end") << 24 << 4 << 16 << true << QList<int>{};
    // 64 pixels hold only eight 8-pixel blocks, too few for 9 parts.
    QTest::newRow("more parts than blocks") << 64 << 9 << 8 << false << QList<int>{};
}

void TestEngineLossless::cuts()
{
    QFETCH(int, length);
    QFETCH(int, parts);
    QFETCH(int, block);
    QFETCH(bool, mirrored);
    QFETCH(QList<int>, expected);
    QCOMPARE(TileGrid::blockSnappedEdges(length, parts, block, mirrored), expected);
}

// Kind codes: "p" at the end means progressive, "a" arithmetic, "-r<n>" restart markers every n
// rows or, with B, every n units, and "o<n>" an EXIF orientation; rows marked cjpeg are skipped
// when it is not installed.
void TestEngineLossless::tilesEqualTheSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("4:2:0, odd size") << QStringLiteral("420") << 3 << 4;
    QTest::newRow("4:2:0 progressive") << QStringLiteral("420p") << 2 << 3;
    QTest::newRow("4:4:4") << QStringLiteral("444") << 3 << 5;
    QTest::newRow("grayscale") << QStringLiteral("gray") << 4 << 4;
    QTest::newRow("CMYK") << QStringLiteral("cmyk") << 2 << 2;
    QTest::newRow("YCCK, progressive") << QStringLiteral("ycckp") << 3 << 2;
    QTest::newRow("4:2:2 (cjpeg)") << QStringLiteral("422") << 2 << 5;
    QTest::newRow("4:4:0 progressive (cjpeg)") << QStringLiteral("440p") << 5 << 2;
    QTest::newRow("4:1:1 (cjpeg)") << QStringLiteral("411") << 2 << 3;
    QTest::newRow("4:2:2 arithmetic-coded (cjpeg)") << QStringLiteral("422a") << 3 << 3;
    QTest::newRow("4:2:0, restart marker every 3 units (cjpeg)") << QStringLiteral("420-r3B") << 3 << 4;
    QTest::newRow("4:4:4, restart marker every row (cjpeg)") << QStringLiteral("444-r1") << 2 << 3;
    QTest::newRow("grayscale, restart marker every unit (cjpeg)") << QStringLiteral("gray-r1B") << 2 << 2;
    QTest::newRow("one tile") << QStringLiteral("420") << 1 << 1;
    QTest::newRow("RGB (Adobe transform 0)") << QStringLiteral("rgb") << 2 << 2;
    // Orientations 2 to 8 each get a 3 x 2 grid; orientation 1 is the plain "420" row.
    for (int o = 2; o <= 8; ++o)
        QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << QStringLiteral("o%1").arg(o) << 3 << 2;
    QTest::newRow("orientation 6, progressive 4:4:4") << QStringLiteral("o6p") << 2 << 3;
}

void TestEngineLossless::tilesEqualTheSource()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Neither side is a multiple of 16, so the last block row and column are partial at every
    // sampling.
    const int width = 333;
    const int height = 251;
    JpegFixtureOptions options;
    // A fake 900-byte ICC profile is attached so that every tile can be checked to carry the same
    // profile.
    options.icc = fakeIccProfile(900);
    QString picture;
    const QString path = dir.filePath(QStringLiteral("source.jpg"));
    if (kind == QLatin1String("420") || kind == QLatin1String("420p")) {
        options.progressive = kind.endsWith(QLatin1Char('p'));
        picture = writeTestJpeg(path, width, height, options);
    } else if (kind == QLatin1String("444")) {
        options.sampling444 = true;
        picture = writeTestJpeg(path, width, height, options);
    } else if (kind == QLatin1String("gray")) {
        options.grayscale = true;
        picture = writeTestJpeg(path, width, height, options);
    } else if (kind == QLatin1String("cmyk") || kind == QLatin1String("ycckp")) {
        options.cmyk = true;
        options.ycck = kind == QLatin1String("ycckp");
        // CMYK is sequential and YCCK progressive; no row tries the other two pairings.
        options.progressive = options.ycck;
        picture = writeTestJpeg(path, width, height, options);
    } else if (kind == QLatin1String("rgb")) {
        // The RGB case uses a stored sample file instead of a generated one.
        picture = testDataPath(QStringLiteral("damaged/rgb-adobe-transform0.jpg"));
    } else if (kind.startsWith(QLatin1Char('o'))) {
        options.exifOrientation = kind.mid(1, 1).toInt();
        options.progressive = kind.endsWith(QLatin1Char('p'));
        // An orientation kind ending in "p" is also 4:4:4, as in the "o6p" row.
        options.sampling444 = options.progressive;
        picture = writeTestJpeg(path, width, height, options);
    } else {
        // The sampling is chosen from the kind's start, and gray and 444 share "1x1": "420-r3B"
        // gives "2x2", "422a" gives "2x1", and anything else, here only "411", gives "4x1".
        const QString sample = kind.startsWith(QLatin1String("422"))   ? QStringLiteral("2x1")
                               : kind.startsWith(QLatin1String("440")) ? QStringLiteral("1x2")
                               : kind.startsWith(QLatin1String("420")) ? QStringLiteral("2x2")
                               : kind.startsWith(QLatin1String("444")) || kind.startsWith(QLatin1String("gray"))
                                   ? QStringLiteral("1x1")
                                                                       : QStringLiteral("4x1");
        // "-r<interval>": restart markers, every <interval> rows (or units, with B).
        QStringList more;
        // For "420-r3B" the text after "-r" is "3B", passed as cjpeg's -restart value.
        const qsizetype restart = kind.indexOf(QLatin1String("-r"));
        if (restart >= 0)
            more << QStringLiteral("-restart") << kind.mid(restart + 2);
        if (kind.startsWith(QLatin1String("gray")))
            more << QStringLiteral("-grayscale");
        // Only the last character decides progressive or arithmetic, so "420-r3B", ending in B, is
        // sequential Huffman and "422a" is arithmetic.
        picture = cjpegPicture(folder, QStringLiteral("cj"), width, height, sample, kind.endsWith(QLatin1Char('p')),
                               kind.endsWith(QLatin1Char('a')), more);
        if (picture.isEmpty())
            QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
    }
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    const LosslessRun run = cutLosslessly(picture, tiles, rows, cols);
    // Exactly rows × cols tiles are left and nothing else, so no temporary file remains beside
    // them.
    QCOMPARE(filesIn(tiles), tileNames(QStringLiteral("tile"), 1, rows * cols));

    // The source is decoded into raw samples, without chroma smoothing, for the sample-by-sample
    // comparison with each tile's rectangle.
    const JpegSamples source = decodeJpegSamples(picture);
    QVERIFY(source.valid);
    qint64 area = 0;
    for (int k = 0; k < run.cells.size(); ++k) {
        const QRect& cell = run.cells[k];
        area += qint64(cell.width()) * cell.height();
        // A cell starts at x 0 exactly when it is in the first column and at y 0 exactly when it
        // is in the first row, in displayed coordinates.
        QCOMPARE(cell.left() == 0, k % cols == 0);
        QCOMPARE(cell.top() == 0, k / cols == 0);
        const JpegSamples tile = decodeJpegSamples(run.files[k]);
        const QString difference = compareDisplayed(source, cell, tile);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("tile %1: ").arg(k + 1) + difference));
        // Each tile keeps the source's orientation, progressive coding and ICC profile, so it is
        // shown the way its part of the source is.
        QCOMPARE(tile.orientation, source.orientation);
        QCOMPARE(tile.progressive, source.progressive);
        QCOMPARE(tile.icc, source.icc);
    }
    // The cells' areas add up to the displayed picture and the last one ends at its bottom-right
    // pixel.
    QCOMPARE(area, qint64(source.displayedWidth()) * source.displayedHeight());
    QCOMPARE(run.cells.last().bottomRight(), QPoint(source.displayedWidth() - 1, source.displayedHeight() - 1));
}

void TestEngineLossless::turnedPictureIsCutAlongItsDisplayedGrid()
{
    // A 4:2:0 picture 333 x 251 stored, turned a quarter (orientation 6): shown 251 x 333. Its stored top edge is
    // the displayed right edge, its stored left edge the displayed top: the displayed columns are anchored at the
    // right, so the first column is the one that may be narrower.
    QTemporaryDir dir;
    // Orientation 6 turns the stored 333 × 251 picture into a displayed 251 × 333 one.
    JpegFixtureOptions options;
    options.exifOrientation = 6;
    const QString picture = writeTestJpeg(dir.filePath(QStringLiteral("turned.jpg")), 333, 251, options);
    LosslessCutter cutter;
    cutter.open(picture);
    QCOMPARE(cutter.displayedSize(), QSize(251, 333));
    // 4:2:0 gives 16 × 16 blocks in both displayed directions.
    QCOMPARE(cutter.blockSize(), QSize(16, 16));
    const QList<QRect> cells = cutter.grid(1, 2);
    // From the right, half of 251 is 125.5, which goes to 128, so the right column is 128 wide and
    // the left one takes the remaining 123.
    QCOMPARE(cells, (QList<QRect>{QRect(0, 0, 123, 333), QRect(123, 0, 128, 333)}));
}

void TestEngineLossless::dcDifferencesTheSourceNeverHad()
{
    // Flat 8 x 8 blocks at quality 100 (DC = 8 x (level - 128)): 64 64 520 520 over 520 520 64 64. The source's
    // DC differences are 64, 0, 456 and -456 (categories 7, 0 and 9), and an optimized table codes only those;
    // the right tile starts with 520 (category 10), a difference that the source's table has no code for.
    QTemporaryDir dir;
    QImage gray(32, 16, QImage::Format_Grayscale8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            gray.scanLine(y)[x] = uchar((x < 16) == (y < 8) ? 136 : 193);
    const QString pgm = dir.filePath(QStringLiteral("blocks.pgm"));
    QVERIFY(gray.save(pgm, "PGM"));
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpeg.isEmpty())
        QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
    const QString picture = dir.filePath(QStringLiteral("blocks.jpg"));
    QProcess p;
    p.setStandardOutputFile(picture);
    // -optimize builds the Huffman tables from this picture's own differences, which is why the
    // source's table has no code for category 10.
    p.start(cjpeg, {QStringLiteral("-quality"), QStringLiteral("100"), QStringLiteral("-grayscale"),
                    QStringLiteral("-optimize"), pgm});
    QVERIFY(p.waitForFinished() && p.exitCode() == 0);
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    // One row of two columns starts the right tile at block column 2, whose first DC value is 520
    // with no previous block to subtract.
    const LosslessRun run = cutLosslessly(picture, tiles, 1, 2);
    const JpegSamples source = decodeJpegSamples(picture);
    for (int k = 0; k < 2; ++k) {
        const QString difference = compareDisplayed(source, run.cells[k], decodeJpegSamples(run.files[k]));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("tile %1: ").arg(k + 1) + difference));
    }
}

void TestEngineLossless::aScanFollowedByAComment()
{
    // A comment between the scan and the end marker is sound (libjpeg reads it), though not the usual layout.
    QTemporaryDir dir;
    const QString whole = writeTestJpeg(dir.filePath(QStringLiteral("whole.jpg")), 200, 120);
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The comment marker goes just before the final two bytes, the end marker FF D9; its length 7
    // counts the two length bytes, "note" and the terminating zero, 9 bytes in all.
    bytes.insert(bytes.size() - 2, QByteArray("\xFF\xFE\x00\x07note\0", 9));
    const QString picture = writeBytes(dir.filePath(QStringLiteral("commented.jpg")), bytes);
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    const LosslessRun run = cutLosslessly(picture, tiles, 2, 3);
    QCOMPARE(filesIn(tiles), tileNames(QStringLiteral("tile"), 1, 6));
    const JpegSamples source = decodeJpegSamples(picture);
    QVERIFY(source.valid);
    for (int k = 0; k < run.cells.size(); ++k) {
        const QString difference = compareDisplayed(source, run.cells[k], decodeJpegSamples(run.files[k]));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("tile %1: ").arg(k + 1) + difference));
    }
}

// Each row gives the failure number expected and a piece of its description; the empty text of the
// missing-file row is contained in any description.
void TestEngineLossless::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // A path that does not exist must report FileNotFound, where every damaged or unsuitable file
    // reports InvalidCall or OutOfMemory.
    QTest::newRow("no such file") << QStringLiteral("missing") << int(FailureNumber::FileNotFound) << QString();
    QTest::newRow("a folder") << QStringLiteral("folder") << int(FailureNumber::InvalidCall) << QStringLiteral("regular");
    QTest::newRow("a PNG") << QStringLiteral("png") << int(FailureNumber::InvalidCall) << QStringLiteral("Not a JPEG");
    QTest::newRow("cut short") << QStringLiteral("short") << int(FailureNumber::InvalidCall) << QStringLiteral("end");
    QTest::newRow("arithmetic scan cut short") << QStringLiteral("damaged/arith-scan-cut.jpg")
                                               << int(FailureNumber::InvalidCall) << QStringLiteral("Damaged");
    QTest::newRow("arithmetic, claims 65500 x 65500") << QStringLiteral("damaged/arith-65500-claims.jpg")
                                                      << int(FailureNumber::OutOfMemory) << QStringLiteral("too big");
    QTest::newRow("a bit string in no Huffman table") << QStringLiteral("damaged/bad-huffman-code.jpg")
                                                      << int(FailureNumber::InvalidCall)
                                                      << QStringLiteral("bad Huffman code");
    QTest::newRow("a Huffman table whose codes do not fit") << QStringLiteral("damaged/ac-table-overfull.jpg")
                                                            << int(FailureNumber::InvalidCall)
                                                            << QStringLiteral("Bogus Huffman table");
    // libjpeg decodes a component that no scan carries as flat grey, without a word.
    QTest::newRow("sequential, the second of two scans missing") << QStringLiteral("damaged/one-scan-of-two.jpg")
                                                                 << int(FailureNumber::InvalidCall)
                                                                 << QStringLiteral("last scans");
    QTest::newRow("sequential, chroma scans missing")
        << QStringLiteral("damaged/sequential-chroma-scans-missing.jpg") << int(FailureNumber::InvalidCall)
        << QStringLiteral("last scans");
    QTest::newRow("4:4:0, partially interleaved, last scan missing")
        << QStringLiteral("damaged/partial-scans-chroma-missing-440.jpg") << int(FailureNumber::InvalidCall)
        << QStringLiteral("last scans");
    QTest::newRow("RGB, blue subsampled, a byte before a restart marker")
        << QStringLiteral("damaged/rgb-blue-sub-extraneous.jpg") << int(FailureNumber::InvalidCall)
        << QStringLiteral("extraneous bytes");
    QTest::newRow("arithmetic, claims 65500 x 65500, bad code") << QStringLiteral("damaged/arith-claims-1x1.jpg")
                                                                << int(FailureNumber::OutOfMemory)
                                                                << QStringLiteral("too big");
    // libjpeg reads FF FF 00 as one data byte FF, or, where its fast Huffman decoder reads, as a marker with zero
    // bits after it, depending on how its input is buffered; its tiles would be one reading only.
    QTest::newRow("fill bytes before a stuffed zero") << QStringLiteral("damaged/fill-before-stuffed-zero.jpg")
                                                     << int(FailureNumber::InvalidCall)
                                                     << QStringLiteral("fill bytes before a stuffed zero");
    QTest::newRow("stray byte after the start marker") << QStringLiteral("damaged/stray-byte-after-soi-truncated.jpg")
                                                       << int(FailureNumber::InvalidCall) << QStringLiteral("Damaged");
    // The picture used for this row is 64 pixels wide, so at 4:2:0 it has four 16-pixel block
    // columns, too few for 9 columns.
    QTest::newRow("grid finer than the blocks")
        << QStringLiteral("fine") << int(FailureNumber::InvalidCall) << QStringLiteral("too narrow for 9 columns");
}

void TestEngineLossless::refused()
{
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // This 64 × 300 picture is the one the "fine" row cuts; the other kinds ignore it.
    const QString whole = writeTestJpeg(dir.filePath(QStringLiteral("whole.jpg")), 64, 300);
    // The missing kind keeps this path, which is never written.
    QString picture = dir.filePath(QStringLiteral("missing.jpg"));
    if (kind == QLatin1String("folder"))
        picture = dir.path();
    else if (kind == QLatin1String("png")) {
        picture = dir.filePath(QStringLiteral("picture.jpg"));
        QVERIFY(QImage(32, 32, QImage::Format_RGB32).save(picture, "PNG"));
    } else if (kind == QLatin1String("short")) {
        // Large enough to be read in several chunks, so that its top tiles are written before the end is missed.
        const QString large = writeTestJpeg(dir.filePath(QStringLiteral("large.jpg")), noiseImage(1200, 800, 7));
        // The noise picture must exceed three times 256 KiB for the cut to meet its missing end
        // only after its top tiles are written.
        QVERIFY(QFileInfo(large).size() > 3 * 256 * 1024);
        // Three quarters of the bytes are kept, so the end of the scan and the end marker are
        // gone.
        picture = writeTruncatedCopy(large, dir.filePath(QStringLiteral("short.jpg")), QFileInfo(large).size() * 3 / 4);
    } else if (kind == QLatin1String("fine")) {
        picture = whole;
    } else if (kind.startsWith(QLatin1String("damaged/"))) {
        picture = testDataPath(kind);
    }
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    const std::optional<Failure> failure = failureOf([&] {
        // The short file is cut in 4 rows so that tiles are written before the damage is met, and
        // the fine one in 9 columns to reach the width check; every other kind uses one tile.
        cutLosslessly(picture, tiles, kind == QLatin1String("short") ? 4 : 1, kind == QLatin1String("fine") ? 9 : 1);
    });
    QVERIFY(failure);
    QCOMPARE(failure->number(), number);
    QVERIFY2(failure->description().contains(text), qPrintable(failure->description()));
    // No row may leave a tile, written or half written, in the folder.
    QCOMPARE(filesIn(tiles), QStringList());
}

void TestEngineLossless::damagedIsRefusedAtEveryGrid_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    const QStringList files{QStringLiteral("arith-claims-1x1.jpg"), QStringLiteral("arith-scan-cut.jpg"),
                            QStringLiteral("bad-huffman-code.jpg"), QStringLiteral("one-scan-of-two.jpg"),
                            QStringLiteral("sequential-chroma-scans-missing.jpg"),
                            QStringLiteral("partial-scans-chroma-missing-440.jpg"),
                            QStringLiteral("rgb-blue-sub-extraneous.jpg"), QStringLiteral("ff-run-in-scan.jpg"),
                            QStringLiteral("fill-before-stuffed-zero.jpg")};
    // QSize gives the width first: QSize(3, 2) is 2 rows by 3 columns, as the row name prints.
    for (const QString& file : files)
        for (const QSize& grid : {QSize(1, 1), QSize(3, 2), QSize(1, 4)})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 x %3").arg(file).arg(grid.height()).arg(grid.width())))
                << file << grid.height() << grid.width();
}

void TestEngineLossless::damagedIsRefusedAtEveryGrid()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    const std::optional<Failure> failure =
        failureOf([&] { cutLosslessly(testDataPath(QStringLiteral("damaged/") + file), tiles, rows, cols); });
    QVERIFY(failure);
    // Listing hidden entries as well catches temporary files a refused cut might leave.
    QCOMPARE(QDir(tiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestEngineLossless::unusualFilesAreCutExactly_data()
{
    // Sound pictures (libjpeg decodes them without a warning) that the bit copier declines: their tiles come from
    // the coefficients, with tables that code every block.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    // Y 1x1, Cb 2x2, Cr 1x2; a block's run of zeros goes past its end, and the scan has bytes left at its end.
    QTest::newRow("odd sampling, 1 x 9") << QStringLiteral("odd-sampling-tile6.jpg") << 1 << 9;
    QTest::newRow("odd sampling, 2 x 3") << QStringLiteral("odd-sampling-tile6.jpg") << 2 << 3;
}

void TestEngineLossless::unusualFilesAreCutExactly()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    const QString picture = testDataPath(QStringLiteral("damaged/") + file);
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    // These files must be cut without a failure; any thrown Failure ends the test.
    const LosslessRun run = cutLosslessly(picture, tiles, rows, cols);
    const JpegSamples source = decodeJpegSamples(picture);
    QVERIFY(source.valid);
    for (int k = 0; k < run.cells.size(); ++k) {
        const JpegSamples tile = decodeJpegSamples(run.files[k]);
        // Every tile must itself decode, apart from matching its rectangle.
        QVERIFY2(tile.valid, qPrintable(run.files[k]));
        const QString difference = compareDisplayed(source, run.cells[k], tile);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("tile %1: ").arg(k + 1) + difference));
    }
}

void TestEngineLossless::aTileThatCannotBeWrittenLeavesNothing()
{
    // The sixth tile's folder does not exist: the five before it were written under temporary names and are
    // removed, none is renamed into place.
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 200, 120);
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    LosslessCutter cutter;
    cutter.open(picture);
    const QList<QRect> cells = cutter.grid(2, 3);
    const std::optional<Failure> failure = failureOf([&] {
        cutter.writeTiles(cells, [&](int k) {
            // Only index 5, the sixth tile, points into a folder that does not exist, so the write
            // fails after five tiles were written.
            return (k == 5 ? dir.filePath(QStringLiteral("gone")) : tiles) + QStringLiteral("/t%1.jpg").arg(k);
        }, nullptr);
    });
    QVERIFY(failure);
    // The unwritable tile's FileNotFound is what reaches the caller.
    QCOMPARE(failure->number(), int(FailureNumber::FileNotFound));
    QCOMPARE(filesIn(tiles), QStringList());
}

void TestEngineLossless::tooBigIsRefusedBeforeReading()
{
    QTemporaryDir dir;
    // The header alone claims 65000 × 65000; open() must throw before grid() or writeTiles is
    // called.
    const QString picture = writeJpegClaimingSize(dir.filePath(QStringLiteral("huge.jpg")), 65000, 65000);
    LosslessCutter cutter;
    const std::optional<Failure> failure = failureOf([&] { cutter.open(picture); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), int(FailureNumber::OutOfMemory));
    QVERIFY(failure->description().contains(QStringLiteral("too big")));
}

void TestEngineLossless::bitCopyAndCoefficientsGiveTheSamePixels_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    // Every row is baseline Huffman-coded by cjpeg, with various samplings, optimized tables and
    // restart intervals.
    QTest::newRow("4:2:0") << "2x2" << QStringList{} << 3 << 4;
    QTest::newRow("4:4:4, optimized") << "1x1" << QStringList{"-optimize"} << 2 << 5;
    QTest::newRow("4:2:2, a restart marker every block row") << "2x1" << QStringList{"-restart", "1"} << 4 << 3;
    QTest::newRow("4:2:0, a restart marker every 3 units") << "2x2" << QStringList{"-restart", "3B"} << 3 << 3;
    QTest::newRow("4:1:1") << "4x1" << QStringList{} << 2 << 2;
    QTest::newRow("grayscale") << "1x1" << QStringList{"-grayscale"} << 3 << 2;
}

void TestEngineLossless::bitCopyAndCoefficientsGiveTheSamePixels()
{
    QFETCH(QString, sample);
    QFETCH(QStringList, more);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    const QString picture = cjpegPicture(dir.path(), QStringLiteral("source"), 301, 203, sample, false, false, more);
    if (picture.isEmpty())
        QSKIP("cjpeg is not installed");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("copied")) && QDir(dir.path()).mkpath(QStringLiteral("rebuilt")));
    // The same picture is cut twice into separate folders, with the bit copy on and then off.
    const LosslessRun copied = cutLosslessly(picture, dir.path() + QStringLiteral("/copied"), rows, cols, true);
    const LosslessRun rebuilt = cutLosslessly(picture, dir.path() + QStringLiteral("/rebuilt"), rows, cols, false);
    // Both ways must lay out the same cells before their tiles can be compared.
    QCOMPARE(copied.cells, rebuilt.cells);
    for (int k = 0; k < copied.files.size(); ++k) {
        const JpegSamples a = decodeJpegSamples(copied.files[k]);
        const JpegSamples b = decodeJpegSamples(rebuilt.files[k]);
        QVERIFY2(a.valid && b.valid, qPrintable(copied.files[k]));
        QCOMPARE(a.width, b.width);
        QCOMPARE(a.height, b.height);
        // The decoded samples must be equal, not the files' bytes.
        QVERIFY2(a.samples == b.samples, qPrintable(QStringLiteral("tile %1 differs").arg(k + 1)));
    }
}

void TestEngineLossless::smallChunksGiveTheSameTiles_data()
{
    // The bit copier reads the scan a chunk at a time and drops what it has copied: read in chunks of a few bytes
    // and with a memory limit far below the file (so that the picture could not be held whole), the tiles are
    // byte for byte those of the usual chunk.
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    // An empty sample means the 500 × 400 noise picture instead of a cjpeg one.
    QTest::newRow("noise 4:2:0, one byte at a time") << QString() << QStringList{} << 1 << 3 << 2;
    QTest::newRow("noise 4:2:0, 1000 bytes") << QString() << QStringList{} << 1000 << 4 << 4;
    QTest::newRow("4:2:2, a restart marker every unit") << "2x1" << QStringList{"-restart", "1B"} << 7 << 3 << 3;
    QTest::newRow("4:4:4, a restart marker every row") << "1x1" << QStringList{"-restart", "1"} << 100 << 2 << 5;
    QTest::newRow("grayscale, optimized, 33 bytes") << "1x1" << QStringList{"-grayscale", "-optimize"} << 33 << 5 << 2;
}

void TestEngineLossless::smallChunksGiveTheSameTiles()
{
    QFETCH(QString, sample);
    QFETCH(QStringList, more);
    QFETCH(int, chunk);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    const QString source = QStringLiteral("source");
    const QString picture = sample.isEmpty() ? noisePicture(dir.filePath(QStringLiteral("noise.jpg")), 500, 400)
                                             : cjpegPicture(dir.path(), source, 517, 389, sample, false, false, more);
    if (picture.isEmpty())
        QSKIP("cjpeg is not installed");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("usual")) && QDir(dir.path()).mkpath(QStringLiteral("small")));
    const LosslessRun usual = cutLosslessly(picture, dir.path() + QStringLiteral("/usual"), rows, cols);
    const LosslessRun small = cutLosslessly(picture, dir.path() + QStringLiteral("/small"), rows, cols, true,
                                            LosslessCutter::Limits{std::size_t(chunk), 1024});
    QCOMPARE(small.files.size(), rows * cols);
    for (int k = 0; k < usual.files.size(); ++k) {
        const QByteArray a = fileBytes(usual.files[k]);
        QVERIFY(!a.isEmpty());
        // Tiles must match byte for byte, which is stronger than matching decoded samples.
        QVERIFY2(a == fileBytes(small.files[k]), qPrintable(QStringLiteral("tile %1 differs").arg(k + 1)));
    }
}

void TestEngineLossless::theMemoryLimitBindsOnlyTheGeneralWay()
{
    // Under a limit far below the file, a progressive picture (read whole, by libjpeg) is too big; the same
    // picture coded sequentially streams, and so does it when the copier is asked not to: then it is judged by
    // libjpeg's decoder, a strip at a time, found sound and refused as too big.
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.progressive = true;
    // The progressive and sequential pictures have the same size and drawing; only their coding
    // differs.
    const QString progressive = writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 400, 300, options);
    const QString sequential = writeTestJpeg(dir.filePath(QStringLiteral("s.jpg")), 400, 300);
    const LosslessCutter::Limits limits{0, 4096};
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tiles")));
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    // The bit copy is on only for the progressive picture and off only for the sequential one, and
    // both must fail as too big.
    for (const bool bitCopy : {true, false}) {
        const std::optional<Failure> failure = failureOf([&] {
            cutLosslessly(bitCopy ? progressive : sequential, tiles, 2, 2, bitCopy, limits);
        });
        QVERIFY(failure);
        QCOMPARE(failure->number(), int(FailureNumber::OutOfMemory));
        // A refused cut leaves the folder empty, so the last cut can be counted in the same
        // folder.
        QCOMPARE(entriesIn(tiles), QStringList());
    }
    // The sequential picture with the bit copy on streams under the same limit and gives all 4
    // tiles.
    QCOMPARE(cutLosslessly(sequential, tiles, 2, 2, true, limits).files.size(), 4);
    QCOMPARE(filesIn(tiles).size(), 4);
}

void TestEngineLossless::damageFoundLateLeavesNothing_data()
{
    // Damage four fifths into a long scan, met after the first bands of tiles are written: the picture is refused
    // as damaged, whether the general way can then read it whole (the usual limit) or not (a small one, when
    // libjpeg's decoder judges it), and neither a tile nor the staging folder is left.
    QTest::addColumn<QString>("damage");
    // A memory of 0 stands for the usual limit and 4096 for one too small to hold the picture
    // whole.
    QTest::addColumn<std::size_t>("memory");
    for (const QString& damage : {QStringLiteral("bad code"), QStringLiteral("end marker early"),
                                  QStringLiteral("cut short"), QStringLiteral("stray marker")}) {
        QTest::newRow(qPrintable(damage)) << damage << std::size_t(0);
        QTest::newRow(qPrintable(damage + QStringLiteral(", too big to hold"))) << damage << std::size_t(4096);
    }
}

void TestEngineLossless::damageFoundLateLeavesNothing()
{
    QFETCH(QString, damage);
    QFETCH(std::size_t, memory);
    QTemporaryDir dir;
    QByteArray bytes = fileBytes(noisePicture(dir.filePath(QStringLiteral("noise.jpg")), 500, 400));
    // The damage is put four fifths into the file, well inside the long noise scan.
    const qsizetype at = bytes.size() * 4 / 5;
    if (damage == QLatin1String("bad code"))
        bytes.replace(at, 8, QByteArray("\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 8)); // 32 one bits: no code
    else if (damage == QLatin1String("end marker early"))
        bytes = bytes.left(at) + QByteArray("\xFF\xD9", 2);
    else if (damage == QLatin1String("cut short"))
        bytes.truncate(at);
    else
        bytes.replace(at, 2, QByteArray("\xFF\xC4", 2));
    const QString picture = writeBytes(dir.filePath(QStringLiteral("damaged.jpg")), bytes);
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QVERIFY(QDir().mkpath(tiles));
    const std::optional<Failure> failure = failureOf([&] {
        // Chunks of 512 bytes and 5 rows make the first bands of tiles get written before the
        // damage is read.
        cutLosslessly(picture, tiles, 5, 2, true, LosslessCutter::Limits{512, memory});
    });
    QVERIFY(failure);
    QCOMPARE(failure->number(), int(FailureNumber::InvalidCall));
    // Every damage must be reported with the same description start, whichever way the picture was
    // judged.
    QVERIFY2(failure->description().startsWith(QStringLiteral("Damaged or unsupported JPEG data: ")),
             qPrintable(failure->description()));
    // Neither a tile nor any staging entry may remain after the late refusal.
    QCOMPARE(entriesIn(tiles), QStringList());
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestEngineLossless)
#include "test_engine_lossless.moc"

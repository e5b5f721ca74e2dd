// LoadPicture and what the cutter does with bad pictures: files that are no picture, empty, missing,
// truncated or damaged JPEGs, and headers that claim enormous sizes. Nothing crashes or hangs, the loader
// throws its failure (and LoadPictureInto answers false) or the writer reports one failure, and no tile or temporary file is left behind.

#include "engine/reencode/reencodecutter.h"
#include "engine/picture/pictureloader.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/pipeguard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>


using namespace tessarine;
using namespace tessarine::test;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The failure LoadPicture throws, if any.
std::optional<CutFailure> loadFailure(PictureHolder& holder, const QString& path)
{
    try {
        LoadPicture(holder, path);
    } catch (const CutFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace

class TestEngineLoader : public QObject {
    Q_OBJECT

private slots:
    void jpegIsHeldByItsHeader();
    void turnedJpegReportsDisplayedSize();
    void badFilesAreNotLoaded_data();
    void badFilesAreNotLoaded();
    void failedLoadEmptiesTheHolder();
    void pipeIsNeverOpened();
    void otherFormatsLoadOnlyWhole_data();
    void otherFormatsLoadOnlyWhole();
    void tooBigIsItsOwnFailure_data();
    void tooBigIsItsOwnFailure();
    void damagedJpegLeavesNoTile_data();
    void damagedJpegLeavesNoTile();
    void damagedFileLeavesNoTileAtAnyGrid_data();
    void damagedFileLeavesNoTileAtAnyGrid();
    void arithmeticPicturesAreCut_data();
    void arithmeticPicturesAreCut();
    void fileGoneBeforeCuttingIsOneFailure();
};

void TestEngineLoader::jpegIsHeldByItsHeader()
{
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("a.jpg"), 321, 123);
    PictureHolder holder;
    QVERIFY(!loadFailure(holder, picture));
    QVERIFY(holder.holdsPicture());
    QCOMPARE(holder.kind(), PictureHolder::Kind::Jpeg);
    QCOMPARE(holder.width(), 321);
    QCOMPARE(holder.height(), 123);
    QCOMPARE(holder.path(), picture);
    // Only the header is read: a file cut short after its header still loads (the cutter finds the damage).
    const QString cut = writeTruncatedCopy(picture, dir.filePath("cut.jpg"), QFileInfo(picture).size() / 2);
    QVERIFY(LoadPictureInto(holder, cut));
}

void TestEngineLoader::turnedJpegReportsDisplayedSize()
{
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.exifOrientation = 6;
    const QString picture = writeTestJpeg(dir.filePath("turned.jpg"), 200, 100, options);
    ReencodeCutter cutter;
    cutter.setRows(2);
    cutter.setCols(5);
    QVERIFY(LoadPictureInto(cutter, picture));
    QCOMPARE(cutter.width(), 100);
    QCOMPARE(cutter.height(), 200);
    QCOMPARE(cutter.exifOrientation(), 6);
    QCOMPARE(ReadDisplayedSize(picture), QSize(100, 200));
    QCOMPARE(cutter.cellWidth(), 20);
    QCOMPARE(cutter.cellHeight(), 100);
}

void TestEngineLoader::badFilesAreNotLoaded_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("exists");
    QTest::newRow("text file") << QByteArray("this is not a picture\n") << true;
    QTest::newRow("zero bytes") << QByteArray() << true;
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("JPEG start, then garbage") << QByteArray("\xff\xd8\xff\xe0garbage garbage garbage", 26) << true;
    QTest::newRow("JPEG start only") << QByteArray("\xff\xd8\xff", 3) << true;
    QTest::newRow("PNG signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8) << true;
}

void TestEngineLoader::badFilesAreNotLoaded()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.jpg");
    if (exists)
        writeBytes(path, contents);
    PictureHolder holder;
    const std::optional<CutFailure> failure = loadFailure(holder, path);
    QVERIFY(failure);
    QCOMPARE(failure->cause(), CutFailure::Cause::Source);
    QVERIFY(!holder.holdsPicture());
    QVERIFY(!LoadPictureInto(holder, path));
}

void TestEngineLoader::failedLoadEmptiesTheHolder()
{
    QTemporaryDir dir;
    PictureHolder holder;
    QVERIFY(LoadPictureInto(holder, writeTestJpeg(dir.filePath("good.jpg"), 40, 30)));
    QVERIFY(!LoadPictureInto(holder, dir.filePath("none.jpg")));
    QVERIFY(!holder.holdsPicture());
    QCOMPARE(holder.width(), 0);
    QCOMPARE(holder.path(), QString());
}

void TestEngineLoader::pipeIsNeverOpened()
{
    // A named pipe with no writer, named directly and through a link: opening it for reading would wait for ever
    // (the guard lets such an open through, so the test tells it and cannot hang).
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe.jpg");
    PipeGuard guard(path);
    QVERIFY(guard.made());
    const QString link = dir.filePath("link.jpg");
    QVERIFY(QFile::link(path, link));
    PictureHolder holder;
    QVERIFY(!LoadPictureInto(holder, path));
    QVERIFY(!LoadPictureInto(holder, link));
    QVERIFY2(!guard.wasOpened(), "the loader opened the pipe");
}

void TestEngineLoader::otherFormatsLoadOnlyWhole_data()
{
    // Pictures of other formats, named .jpg as users do; whole, and cut short. Qt's readers hand out the part of
    // a GIF, BMP or XBM picture they could read; a picture read only in part must be refused all the same.
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("percentKept");
    for (const char* format : {"gif", "rle8 bmp", "bmp", "png", "xbm", "ppm", "ico"}) {
        for (int kept : {100, 60, 97}) {
            const QString name = kept == 100 ? QStringLiteral("%1, whole").arg(format)
                                             : QStringLiteral("%1, %2% kept").arg(format).arg(kept);
            QTest::newRow(qPrintable(name)) << QString(format) << kept;
        }
    }
}

void TestEngineLoader::otherFormatsLoadOnlyWhole()
{
    QFETCH(QString, format);
    QFETCH(int, percentKept);
    QByteArray bytes;
    if (format == "gif" || format == "rle8 bmp") {
        // Made with ImageMagick (tests/data/pictures/README.md): Qt writes neither.
        QFile f(testDataPath(format == "gif" ? "pictures/gradient.gif" : "pictures/gradient-rle8.bmp"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    } else {
        QImage picture = colouredGrid(96, 64, 2, 3);
        if (format == "xbm")
            picture = picture.convertToFormat(QImage::Format_Mono);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, format.toLatin1().constData()));
    }
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath("picture.jpg"), bytes.left(bytes.size() * percentKept / 100));
    PictureHolder holder;
    const bool loaded = LoadPictureInto(holder, path);
    QCOMPARE(loaded, percentKept == 100);
    if (loaded)
        QCOMPARE(QSize(holder.width(), holder.height()), QSize(96, 64));
    // The size alone comes from the header, damaged pixels or not.
    QCOMPARE(ReadDisplayedSize(path), QSize(96, 64));
}

void TestEngineLoader::tooBigIsItsOwnFailure_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"png", "turned jpeg", "progressive jpeg"})
        QTest::newRow(kind) << QString(kind);
}

void TestEngineLoader::tooBigIsItsOwnFailure()
{
    // Pictures that would have to be held whole and would take gigabytes: refused before anything is decoded,
    // with the failure whose description the run shows as it is.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    if (kind == "png") {
        path = writePngClaimingSize(dir.filePath("huge.png"), 60000, 60000);
    } else {
        JpegFixtureOptions options;
        options.exifOrientation = kind == "turned jpeg" ? 6 : 0;
        options.progressive = kind == "progressive jpeg";
        path = writeJpegClaimingSize(dir.filePath("huge.jpg"), 65500, 65500, options);
    }
    PictureHolder holder;
    const std::optional<CutFailure> failure = loadFailure(holder, path);
    QVERIFY(failure);
    QCOMPARE(failure->cause(), CutFailure::Cause::TooBig);
    QCOMPARE(failure->number(), int(FailureNumber::OutOfMemory));
    QCOMPARE(failure->description(), "Picture " + path + " is too big.");
    QVERIFY(!holder.holdsPicture());
    QVERIFY(!LoadPictureInto(holder, path));
}

void TestEngineLoader::damagedJpegLeavesNoTile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in half") << "half";
    QTest::newRow("cut after the header") << "header";
    QTest::newRow("scan data overwritten") << "overwritten";
    QTest::newRow("header claims 65500 x 65500") << "claims";
    QTest::newRow("progressive, cut in half") << "progressive half";
    // Arithmetic coding meets no end of data that libjpeg warns about: a scan cut short and closed with an end
    // marker decodes silently into filler.
    QTest::newRow("arithmetic, scan cut, end marker") << "arithmetic cut";
    QTest::newRow("arithmetic progressive, scan cut, end marker") << "arithmetic progressive cut";
    QTest::newRow("arithmetic, scan data overwritten") << "arithmetic overwritten";
    // A progressive file whose later scans are missing decodes into a blurred picture without a warning.
    QTest::newRow("progressive, later scans missing") << "progressive scans";
    QTest::newRow("arithmetic progressive, later scans missing") << "arithmetic progressive scans";
    // The sample files of tests/data/damaged (see its README).
    QTest::newRow("file: arithmetic scan cut") << "file arith-scan-cut.jpg";
    QTest::newRow("file: arithmetic, claims 65500 x 65500") << "file arith-65500-claims.jpg";
    QTest::newRow("file: stray byte after the start marker, cut") << "file stray-byte-after-soi-truncated.jpg";
    QTest::newRow("file: arithmetic, claims 65500 x 65500, bad code") << "file arith-claims-1x1.jpg";
    // A sequential file whose later scans are missing decodes without colour, and without a warning.
    QTest::newRow("file: sequential, the second of two scans missing") << "file one-scan-of-two.jpg";
    QTest::newRow("file: sequential, chroma scans missing") << "file sequential-chroma-scans-missing.jpg";
    QTest::newRow("file: 4:4:0, partially interleaved, last scan missing")
        << "file partial-scans-chroma-missing-440.jpg";
    QTest::newRow("file: RGB, blue subsampled, a byte before a restart marker") << "file rgb-blue-sub-extraneous.jpg";
}

void TestEngineLoader::damagedFileLeavesNoTileAtAnyGrid_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    for (const char* file : {"arith-claims-1x1.jpg", "arith-scan-cut.jpg", "one-scan-of-two.jpg",
                             "sequential-chroma-scans-missing.jpg", "rgb-blue-sub-extraneous.jpg",
                             "failure-beside-transforms-1.jpg", "failure-beside-transforms-2.jpg",
                             "failure-beside-transforms-3.jpg", "failure-beside-transforms-4.jpg"})
        for (const QSize& grid : {QSize(1, 1), QSize(1, 3), QSize(4, 1)})
            QTest::newRow(qPrintable(QString("%1, %2 x %3").arg(file).arg(grid.height()).arg(grid.width())))
                << QString(file) << grid.height() << grid.width();
}

void TestEngineLoader::damagedFileLeavesNoTileAtAnyGrid()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    const QString picture = dir.filePath("damaged.jpg");
    QVERIFY(QFile::copy(testDataPath("damaged/" + file), picture));
    const CutResult result = cutPicture(picture, dir.path(), rows, cols, 90);
    QVERIFY(result.loaded);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"damaged.jpg"}));
}

void TestEngineLoader::damagedJpegLeavesNoTile()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.progressive = damage.contains("progressive");
    options.arithmetic = damage.startsWith("arithmetic");
    const QString good = writeTestJpeg(dir.filePath("good.jpg"), 320, 240, options);
    const qint64 size = QFileInfo(good).size();
    const QString picture = dir.filePath("damaged.jpg");
    if (damage.endsWith("half")) {
        writeTruncatedCopy(good, picture, size / 2);
    } else if (damage == "header") {
        writeTruncatedCopy(good, picture, 700);
    } else if (damage.endsWith("overwritten")) {
        QByteArray bytes = readFile(good);
        for (qint64 i = size / 3; i < size / 3 + 64; i += 2) {
            bytes[i] = '\xff';
            bytes[i + 1] = '\xd3'; // restart markers where none belong
        }
        writeBytes(picture, bytes);
    } else if (damage.endsWith("cut")) {
        // Cut a third of the way into the entropy-coded data, then the end marker.
        const QByteArray bytes = readFile(good);
        const qsizetype scan = bytes.indexOf("\xff\xda");
        QVERIFY(scan > 0);
        writeBytes(picture, bytes.left(scan + (size - scan) / 3) + QByteArray("\xff\xd9", 2));
    } else if (damage.endsWith("scans")) {
        // Closed with an end marker where the fourth scan would start.
        const QByteArray bytes = readFile(good);
        qsizetype scan = -1;
        for (int n = 0; n < 4; ++n)
            scan = bytes.indexOf("\xff\xda", scan + 1);
        QVERIFY(scan > 0);
        writeBytes(picture, bytes.left(scan) + QByteArray("\xff\xd9", 2));
    } else if (damage.startsWith("file ")) {
        QVERIFY(QFile::copy(testDataPath("damaged/" + damage.mid(5)), picture));
    } else {
        writeJpegClaimingSize(picture, 65500, 65500);
    }
    QFile::remove(good);
    const CutResult result = cutPicture(picture, dir.path(), 2, 3, 90);
    QVERIFY(result.loaded);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures[0].first, -1);
    QVERIFY2(result.failures[0].second.contains("damaged.jpg"), qPrintable(result.failures[0].second));
    QCOMPARE(filesIn(dir.path()), QStringList({"damaged.jpg"}));
}

void TestEngineLoader::arithmeticPicturesAreCut_data()
{
    // Valid arithmetic-coded pictures drop the zero bytes at the end of their data, so their decoder meets the
    // end marker early wherever the rest of the picture costs next to no bits: a flat end, a smooth gradient in a
    // narrow picture, a pattern repeated row after row. None of them is damaged.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("sampling444");
    for (const bool progressive : {false, true}) {
        const QString kind = progressive ? QStringLiteral("progressive") : QStringLiteral("sequential");
        const auto row = [&](const char* name, int w, int h, const char* content, int quality, bool s444) {
            QTest::newRow(qPrintable(kind + ", " + name)) << w << h << QString(content) << quality << progressive
                                                         << s444;
        };
        row("320 x 240", 320, 240, "texture", 92, false);
        row("97 x 61", 97, 61, "texture", 92, false);
        row("8 x 8", 8, 8, "texture", 92, true);
        row("1200 x 40", 1200, 40, "texture", 92, true);
        row("last 200 rows flat, odd cells", 321, 240, "flat end 200", 92, false);
        row("last 13 rows flat, 4:4:4", 301, 203, "flat end 13", 92, true);
        row("16 x 400 vertical gradient", 16, 400, "gradient", 20, false);
        row("24 x 300 vertical gradient, 4:4:4", 24, 300, "gradient", 50, true);
        row("64 x 256 checkerboard", 64, 256, "checkerboard", 50, false);
    }
}

void TestEngineLoader::arithmeticPicturesAreCut()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, content);
    QFETCH(int, quality);
    QFETCH(bool, progressive);
    QFETCH(bool, sampling444);
    QImage pixels(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            QColor colour((x * 7 + y) % 256, (y * 5) % 256, (x * y / 16) % 256);
            if (content.startsWith("flat end") && y >= height - content.mid(9).toInt())
                colour = QColor(40, 150, 220);
            else if (content == "gradient")
                colour = QColor(255 - y * 255 / height, 60, y * 255 / height);
            else if (content == "checkerboard")
                colour = (x / 8 + y / 8) % 2 ? QColor(250, 250, 250) : QColor(20, 20, 20);
            pixels.setPixelColor(x, y, colour);
        }
    }
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.arithmetic = true;
    options.progressive = progressive;
    options.sampling444 = sampling444;
    options.quality = quality;
    const QString picture = writeTestJpeg(dir.filePath("arith.jpg"), pixels, options);
    const QImage source = decodeJpeg(picture);
    QVERIFY(!source.isNull());
    const int rows = height >= 16 ? 2 : 1;
    const int cols = width >= 24 ? 3 : 1;
    const CutResult result = cutPicture(picture, dir.path(), rows, cols);
    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.value(0).second));
    const int cw = width / cols;
    const int ch = height / rows;
    for (int k = 0; k < rows * cols; ++k) {
        const QImage tile = decodeJpeg(dir.filePath(tileNames("arith", 1, rows * cols)[k]));
        QCOMPARE(tile.size(), QSize(cw, ch));
        const QPoint origin((k % cols) * cw, (k / cols) * ch);
        for (const QPoint p : {QPoint(cw / 2, ch / 2), QPoint(0, ch - 1), QPoint(cw - 1, ch - 1)})
            QVERIFY(coloursNear(tile.pixelColor(p), source.pixelColor(origin + p), 40));
    }
}

void TestEngineLoader::fileGoneBeforeCuttingIsOneFailure()
{
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("gone.jpg"), 60, 40);
    ReencodeCutter cutter;
    QVERIFY(LoadPictureInto(cutter, picture));
    QFile::remove(picture);
    QList<int> cells;
    try {
        cutter.writeTiles([&](int cell) { return dir.filePath(QStringLiteral("t%1.jpg").arg(cell)); }, 80, nullptr);
    } catch (const CutFailure& failure) {
        cells << failure.cell();
    }
    QCOMPARE(cells, QList<int>({-1}));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestEngineLoader)
#include "test_engine_loader.moc"

// tessarine-split's grids beyond rows x columns, run as the user runs them: tiles of a fixed size (-s) with every
// --partial rule, overlapping tiles (--overlap) with -s and with rows x columns, re-encoded and lossless (sizes
// snapped to the block grid); the tiles' rectangles, sizes, names and pixels, the manifest's grid fields, the dry
// run's line, --verify's figures against a PSNR measured here (over RGB, or over the sample planes when the tiles
// were cut from them), and the usage errors of the new options.

#include "support/cuttiles.h"
#include "support/environmentguard.h"
#include "support/jpegfixtures.h"
#include "support/jpegsamples.h"
#include "support/splitprocess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

#include <jpeglib.h> // after <cstdio>

using namespace tessarine::test;

namespace {

using Spans = QList<QPair<int, int>>; // (start, length) of every column, or band

// The rectangles of every column x band, tile k in band k div columns, column k mod columns.
QList<QRect> cellsOf(const Spans& columns, const Spans& bands)
{
    QList<QRect> cells;
    for (const auto& band : bands)
        for (const auto& column : columns)
            cells << QRect(column.first, band.first, column.second, band.second);
    return cells;
}

QRect rectOf(const QJsonValue& tile)
{
    return QRect(tile["x"].toInt(), tile["y"].toInt(), tile["width"].toInt(), tile["height"].toInt());
}

// The PSNR of a tile's rect.size() top-left pixels against the source's rect, over R, G and B as 8-bit samples;
// infinite when they are identical.
double psnrOf(const QImage& source, const QRect& rect, const QImage& tile)
{
    double squared = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x) {
            const QRgb a = source.pixel(rect.x() + x, rect.y() + y);
            const QRgb b = tile.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)})
                squared += double(d) * d;
        }
    if (squared == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * 3 * rect.width() * rect.height() / squared);
}

// A JPEG's sample planes as libjpeg decodes them (jpeg_read_raw_data): each component at its own sampling, its
// rows of libjpeg's width (width_in_blocks x 8 samples), with the fractions of the image's size it covers.
struct Planes {
    int components = 0;
    int width[4] = {};    // samples in a row of the buffer
    int hSampling[4] = {};
    int vSampling[4] = {};
    int hMax = 1;
    int vMax = 1;
    QByteArray samples[4]; // rows of whole rows of MCUs
};

Planes decodePlanes(const QString& path)
{
    Planes planes;
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return planes;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.raw_data_out = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    planes.components = cinfo.num_components;
    planes.hMax = cinfo.max_h_samp_factor;
    planes.vMax = cinfo.max_v_samp_factor;
    std::vector<JSAMPROW> rows[4];
    JSAMPARRAY arrays[4] = {};
    for (int c = 0; c < planes.components; ++c) {
        const jpeg_component_info& info = cinfo.comp_info[c];
        planes.width[c] = int(info.width_in_blocks) * DCTSIZE;
        planes.hSampling[c] = info.h_samp_factor;
        planes.vSampling[c] = info.v_samp_factor;
        rows[c].resize(std::size_t(info.v_samp_factor) * DCTSIZE);
        arrays[c] = rows[c].data();
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        for (int c = 0; c < planes.components; ++c) {
            const qsizetype at = planes.samples[c].size();
            planes.samples[c].resize(at + qsizetype(rows[c].size()) * planes.width[c]);
            for (std::size_t i = 0; i < rows[c].size(); ++i)
                rows[c][i] = reinterpret_cast<JSAMPLE*>(planes.samples[c].data() + at) + i * std::size_t(planes.width[c]);
        }
        jpeg_read_raw_data(&cinfo, arrays, JDIMENSION(planes.vMax * DCTSIZE));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return planes;
}

// The PSNR of a tile's planes against the source's planes of rect (which starts on whole samples of every
// component), over every component's samples; infinite when they are identical.
double planesPsnrOf(const Planes& source, const QRect& rect, const Planes& tile)
{
    double squared = 0;
    double count = 0;
    for (int c = 0; c < source.components; ++c) {
        const auto up = [](int v, int f, int max) { return (v * f + max - 1) / max; };
        const int x0 = up(rect.x(), source.hSampling[c], source.hMax);
        const int y0 = up(rect.y(), source.vSampling[c], source.vMax);
        const int w = up(rect.x() + rect.width(), source.hSampling[c], source.hMax) - x0;
        const int h = up(rect.y() + rect.height(), source.vSampling[c], source.vMax) - y0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = quint8(source.samples[c][(y0 + y) * source.width[c] + x0 + x]);
                const int b = quint8(tile.samples[c][y * tile.width[c] + x]);
                squared += double(a - b) * (a - b);
            }
        count += double(w) * h;
    }
    if (squared == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * count / squared);
}

} // namespace

class TestCliGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tilesFollowTheGrid_data();
    void tilesFollowTheGrid();
    void losslessTurnedPictures();
    void namesAndDryRunFollowTheGrid();
    void verifyMeasuresEveryTile();
    void badGridArguments_data();
    void badGridArguments();
    void pictureTooSmallForTheGridFails();
};

void TestCliGrid::initTestCase()
{
    QVERIFY2(QFileInfo(qEnvironmentVariable("TESSARINE_BIN_DIR") + "/tessarine-split").isExecutable(),
             "TESSARINE_BIN_DIR must name the folder of the built programs");
}

void TestCliGrid::tilesFollowTheGrid_data()
{
    // Every case cuts a 100 x 70 picture (4:2:0: a lossless block of 16 x 16 pixels).
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Spans>("columns");
    QTest::addColumn<Spans>("bands");
    QTest::addColumn<QSize>("fileSize"); // every tile's file, when all are one size (padded); else its rectangle's
    QTest::addColumn<QJsonObject>("grid"); // the manifest's grid fields

    const auto grid = [](const char* kind, int overlapX, int overlapY, const char* partial, QSize tile = QSize()) {
        QJsonObject fields{{"grid", kind}, {"overlapX", overlapX}, {"overlapY", overlapY}, {"partial", partial}};
        if (tile.isValid()) {
            fields.insert("tileWidth", tile.width());
            fields.insert("tileHeight", tile.height());
        }
        return fields;
    };
    // Steps of 30 while the tile before ends inside: columns at 0, 30, 60 (that one reaches the edge).
    QTest::newRow("size, overlap") << QStringList{"-s", "40", "--overlap", "10"} << Spans{{0, 40}, {30, 40}, {60, 40}}
                                   << Spans{{0, 40}, {30, 40}} << QSize() << grid("size", 10, 10, "keep", {40, 40});
    QTest::newRow("size, keep") << QStringList{"-s", "40x30"} << Spans{{0, 40}, {40, 40}, {80, 20}}
                                << Spans{{0, 30}, {30, 30}, {60, 10}} << QSize() << grid("size", 0, 0, "keep", {40, 30});
    QTest::newRow("size, drop") << QStringList{"-s", "40x30", "--partial", "drop"} << Spans{{0, 40}, {40, 40}}
                                << Spans{{0, 30}, {30, 30}} << QSize() << grid("size", 0, 0, "drop", {40, 30});
    QTest::newRow("size, pad, overlap") << QStringList{"-s", "40x30", "--partial", "pad", "--overlap", "4x6"}
                                        << Spans{{0, 40}, {36, 40}, {72, 28}} << Spans{{0, 30}, {24, 30}, {48, 22}}
                                        << QSize(40, 30) << grid("size", 4, 6, "pad", {40, 30});
    // Equal tiles of (100 + 2 x 6) div 3 = 37 by (70 + 4) div 2 = 37, stepping by 31 and 33.
    QTest::newRow("rows x cols, overlap") << QStringList{"-r", "2", "-c", "3", "--overlap", "6x4"}
                                          << Spans{{0, 37}, {31, 37}, {62, 37}} << Spans{{0, 37}, {33, 37}} << QSize()
                                          << grid("rows-cols", 6, 4, "drop");
    QTest::newRow("rows x cols") << QStringList{"-r", "2", "-c", "3"} << Spans{{0, 33}, {33, 33}, {66, 33}}
                                 << Spans{{0, 35}, {35, 35}} << QSize() << grid("rows-cols", 0, 0, "drop");
    // Lossless: 40 snaps to 48, 10 to 16 (the nearest multiples of 16, at least one): steps of 32.
    QTest::newRow("lossless size, overlap") << QStringList{"--lossless", "-s", "40", "--overlap", "10"}
                                            << Spans{{0, 48}, {32, 48}, {64, 36}} << Spans{{0, 48}, {32, 38}} << QSize()
                                            << grid("size", 16, 16, "keep", {48, 48});
    QTest::newRow("lossless size, drop") << QStringList{"--lossless", "-s", "33x20", "--partial", "drop"}
                                         << Spans{{0, 32}, {32, 32}, {64, 32}}
                                         << Spans{{0, 16}, {16, 16}, {32, 16}, {48, 16}} << QSize()
                                         << grid("size", 0, 0, "drop", {32, 16});
    // Starts at the block edges nearest to i x (100 - 16) / 3 and i x (70 - 16) / 2; each reaches 16 past the
    // next one's start, the last the picture's edge.
    QTest::newRow("lossless rows x cols, overlap") << QStringList{"--lossless", "-r", "2", "-c", "3", "--overlap", "8"}
                                                   << Spans{{0, 48}, {32, 48}, {64, 36}} << Spans{{0, 48}, {32, 38}}
                                                   << QSize() << grid("rows-cols", 16, 16, "keep");
}

void TestCliGrid::tilesFollowTheGrid()
{
    QFETCH(QStringList, options);
    QFETCH(Spans, columns);
    QFETCH(Spans, bands);
    QFETCH(QSize, fileSize);
    QFETCH(QJsonObject, grid);
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("p.jpg"), 100, 70);
    const QString manifest = out.filePath("run.json");
    const SplitRun run = runSplit(options + QStringList{"-o", out.path(), "--manifest", manifest, "p.jpg"}, in.path());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject picture = readManifest(manifest)["pictures"].toArray().first().toObject();
    for (auto it = grid.begin(); it != grid.end(); ++it)
        QCOMPARE(picture[it.key()], it.value());
    if (!grid.contains("tileWidth"))
        QVERIFY(!picture.contains("tileWidth"));
    QCOMPARE(picture["rows"].toInt(), int(bands.size()));
    QCOMPARE(picture["cols"].toInt(), int(columns.size()));

    const QList<QRect> expected = cellsOf(columns, bands);
    const QJsonArray tiles = picture["tiles"].toArray();
    QCOMPARE(tiles.size(), expected.size());
    QCOMPARE(filesIn(out.path()), tileNames("p", 1, int(expected.size())) + QStringList{"run.json"});
    const bool lossless = options.contains("--lossless");
    const QImage source = decodeJpeg(in.filePath("p.jpg"));
    const JpegSamples samples = decodeJpegSamples(in.filePath("p.jpg"));
    for (qsizetype k = 0; k < tiles.size(); ++k) {
        const QRect rect = rectOf(tiles[k]);
        QCOMPARE(rect, expected[k]);
        QCOMPARE(tiles[k]["number"].toInt(), int(k) + 1);
        QCOMPARE(tiles[k]["row"].toInt(), int(k / columns.size()) + 1);
        QCOMPARE(tiles[k]["col"].toInt(), int(k % columns.size()) + 1);
        const QString file = tiles[k]["file"].toString();
        const JpegFileInfo info = readJpegInfo(file);
        QCOMPARE(QSize(info.width, info.height), fileSize.isValid() ? fileSize : rect.size());
        if (lossless) {
            const QString difference = compareDisplayed(samples, rect, decodeJpegSamples(file));
            QVERIFY2(difference.isEmpty(), qPrintable(file + ": " + difference));
            continue;
        }
        const QImage tile = decodeJpeg(file);
        QVERIFY2(psnrOf(source, rect, tile) > 30, qPrintable(file));
        // Beyond the picture a padded tile is black.
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                if (x >= rect.width() + 8 || y >= rect.height() + 8)
                    QVERIFY2(coloursNear(tile.pixel(x, y), Qt::black), qPrintable(file));
    }
}

void TestCliGrid::losslessTurnedPictures()
{
    // A turned picture's stored block grid is anchored at the edge its stored origin shows at: a displayed axis
    // that runs against it is laid from its far end (the partial tile first). Every tile still shows exactly its
    // rectangle. Stored 100 x 70 (4:2:0): along the stored axes tiles of 48 stepping by 32, as unturned.
    QTemporaryDir in;
    for (const auto& [orientation, columns, bands] :
         {std::tuple{3, Spans{{0, 36}, {20, 48}, {52, 48}}, Spans{{0, 38}, {22, 48}}},
          std::tuple{6, Spans{{0, 38}, {22, 48}}, Spans{{0, 48}, {32, 48}, {64, 36}}}}) {
        JpegFixtureOptions turned;
        turned.exifOrientation = orientation;
        const QString name = QString("turned%1.jpg").arg(orientation);
        writeTestJpeg(in.filePath(name), 100, 70, turned);
        QTemporaryDir out;
        const QString manifest = out.filePath("run.json");
        const SplitRun run = runSplit({"--lossless", "-s", "40", "--overlap", "10", "--verify", "-o", out.path(),
                                       "--manifest", manifest, name},
                                      in.path());
        QCOMPARE(run.exitCode, 0);
        const QJsonArray tiles = readManifest(manifest)["pictures"][0]["tiles"].toArray();
        const QList<QRect> expected = cellsOf(columns, bands);
        QCOMPARE(tiles.size(), expected.size());
        const JpegSamples source = decodeJpegSamples(in.filePath(name));
        for (qsizetype k = 0; k < tiles.size(); ++k) {
            QCOMPARE(rectOf(tiles[k]), expected[k]);
            const QString difference =
                compareDisplayed(source, expected[k], decodeJpegSamples(tiles[k]["file"].toString()));
            QVERIFY2(difference.isEmpty(), qPrintable(tiles[k]["file"].toString() + ": " + difference));
        }
    }
}

void TestCliGrid::namesAndDryRunFollowTheGrid()
{
    // {row}, {col}, {rows} and {cols} of a grid of fixed-size tiles; the dry run shows that grid and its manifest
    // is the real run's.
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("p.jpg"), 100, 70);
    const QStringList options{"-s", "40", "--overlap", "10", "--name", "{base}_{row}-{col}_of_{rows}x{cols}", "-o",
                              out.path(), "--manifest"};
    const SplitRun dry = runSplit(options + QStringList{in.filePath("dry.json"), "--dry-run", "p.jpg"}, in.path());
    QCOMPARE(dry.exitCode, 0);
    QVERIFY2(dry.out.contains("p.jpg: 2 x 3 tiles of 40 x 40 pixels overlapping by 10 x 10, " + out.path() +
                              "/p_1-1_of_2x3.jpg to p_2-3_of_2x3.jpg; replaces no file"),
             qPrintable(dry.out));
    QVERIFY(filesIn(out.path()).isEmpty());
    const SplitRun real = runSplit(options + QStringList{in.filePath("real.json"), "p.jpg"}, in.path());
    QCOMPARE(real.exitCode, 0);
    QCOMPARE(filesIn(out.path()), QStringList({"p_1-1_of_2x3.jpg", "p_1-2_of_2x3.jpg", "p_1-3_of_2x3.jpg",
                                               "p_2-1_of_2x3.jpg", "p_2-2_of_2x3.jpg", "p_2-3_of_2x3.jpg"}));
    QCOMPARE(readManifest(in.filePath("dry.json"))["pictures"], readManifest(in.filePath("real.json"))["pictures"]);

    // The lossless grid used is printed, snapped, with the one asked for.
    QTemporaryDir lossless;
    const SplitRun snapped = runSplit({"--lossless", "-s", "40", "--overlap", "10", "-o", lossless.path(), "p.jpg"},
                                      in.path());
    QCOMPARE(snapped.exitCode, 0);
    QVERIFY2(snapped.out.contains("p.jpg: lossless grid on 16 x 16 blocks: tiles of 48 x 48 pixels overlapping by 16 "
                                  "x 16 pixels (asked: tiles of 40 x 40 pixels overlapping by 10 x 10 pixels); "
                                  "columns at x = 0, 32, 64 (widths 48, 48, 36); rows at y = 0, 32 (heights 48, 38)"),
             qPrintable(snapped.out));
}

void TestCliGrid::verifyMeasuresEveryTile()
{
    QTemporaryDir in, out, exact;
    writeTestJpeg(in.filePath("p.jpg"), 100, 70);
    const QString manifest = out.filePath("run.json");
    const SplitRun run = runSplit({"-s", "40x30", "--partial", "pad", "--overlap", "4", "--quality", "60", "--verify",
                                   "-o", out.path(), "--manifest", manifest, "p.jpg"},
                                  in.path());
    QCOMPARE(run.exitCode, 0);
    const QImage source = decodeJpeg(in.filePath("p.jpg"));
    double lowest = std::numeric_limits<double>::infinity();
    QString lowestTile;
    for (const QJsonValue& tile : readManifest(manifest)["pictures"].toArray().first()["tiles"].toArray()) {
        const double measured = psnrOf(source, rectOf(tile), decodeJpeg(tile["file"].toString()));
        QVERIFY(std::isfinite(measured));
        QVERIFY2(std::abs(tile["psnr_db"].toDouble() - measured) < 0.01,
                 qPrintable(QString("%1: %2 dB, measured %3 dB")
                                .arg(tile["file"].toString())
                                .arg(tile["psnr_db"].toDouble())
                                .arg(measured)));
        if (measured < lowest) {
            lowest = measured;
            lowestTile = QFileInfo(tile["file"].toString()).fileName();
        }
    }
    QVERIFY2(run.out.contains(QString("p.jpg: verified 9 tiles: lowest PSNR %1 dB (%2)").arg(lowest, 0, 'f', 2).arg(lowestTile)),
             qPrintable(run.out));

    // Lossless tiles are identical, and say so.
    const QString exactManifest = exact.filePath("run.json");
    const SplitRun lossless = runSplit({"--lossless", "-r", "2", "-c", "2", "--overlap", "16", "--verify", "-o",
                                        exact.path(), "--manifest", exactManifest, "p.jpg"},
                                       in.path());
    QCOMPARE(lossless.exitCode, 0);
    QVERIFY2(lossless.out.contains("p.jpg: verified 4 tiles: identical to the picture"), qPrintable(lossless.out));
    for (const QJsonValue& tile : readManifest(exactManifest)["pictures"].toArray().first()["tiles"].toArray()) {
        QCOMPARE(tile["exact"], QJsonValue(true));
        QVERIFY(!tile.toObject().contains("psnr_db"));
    }

    // Tiles cut from the picture's own sample planes (cells on whole chroma samples) are held against the planes
    // decoded again: their PSNR is over the planes' samples, as measured here. No temporary folder is needed.
    QTemporaryDir fromPlanes;
    for (const QString& kind : {QStringLiteral("420"), QStringLiteral("422"), QStringLiteral("420-kept-nowhere")}) {
        EnvironmentGuard temporary("TMPDIR");
        if (kind.endsWith("nowhere"))
            qputenv("TMPDIR", in.filePath("no such folder").toLocal8Bit());
        JpegFixtureOptions options;
        options.sampling422 = kind == "422";
        const QString name = kind + ".jpg";
        writeTestJpeg(in.filePath(name), 96, 64, options);
        const QString planesManifest = fromPlanes.filePath(kind + ".json");
        QCOMPARE(runSplit({"-r", "2", "-c", "3", "--quality", "50", "--verify", "-o", fromPlanes.path(), "--manifest",
                           planesManifest, name},
                          in.path())
                     .exitCode,
                 0);
        const Planes picture = decodePlanes(in.filePath(name));
        QCOMPARE(picture.components, 3);
        for (const QJsonValue& tile : readManifest(planesManifest)["pictures"].toArray().first()["tiles"].toArray())
            QVERIFY2(std::abs(tile["psnr_db"].toDouble() -
                              planesPsnrOf(picture, rectOf(tile), decodePlanes(tile["file"].toString()))) < 0.01,
                     qPrintable(tile["file"].toString()));
    }

    // Without --verify, neither figure.
    QTemporaryDir plain;
    QCOMPARE(runSplit({"-o", plain.path(), "--manifest", plain.filePath("run.json"), "p.jpg"}, in.path()).exitCode, 0);
    const QJsonObject tile = readManifest(plain.filePath("run.json"))["pictures"][0]["tiles"][0].toObject();
    QVERIFY(!tile.contains("psnr_db") && !tile.contains("exact"));
}

void TestCliGrid::badGridArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("size and rows") << QStringList{"-s", "64", "-r", "2"}
                                   << "--size and --rows/--cols cannot be used together";
    QTest::newRow("zero size") << QStringList{"-s", "0"} << "--size must be WxH or one number";
    QTest::newRow("negative size") << QStringList{"--size=-64x64"} << "--size must be WxH or one number";
    QTest::newRow("size too large") << QStringList{"-s", "65536x8"} << "--size must be WxH or one number";
    QTest::newRow("overlap as large as the tile") << QStringList{"-s", "64x32", "--overlap", "8x32"}
                                                  << "--overlap 8x32 must be smaller than the tiles (--size 64x32)";
    QTest::newRow("overlap not a number") << QStringList{"--overlap", "4x"} << "--overlap must be N or NxM";
    QTest::newRow("partial without size") << QStringList{"--partial", "drop"} << "--partial needs --size";
    QTest::newRow("partial unknown") << QStringList{"-s", "64", "--partial", "fill"}
                                     << "--partial must be keep, drop or pad";
    QTest::newRow("pad lossless") << QStringList{"-s", "64", "--partial", "pad", "--lossless"}
                                  << "--partial pad and --lossless cannot be used together";
    QTest::newRow("size with slow method") << QStringList{"-s", "64", "--method", "slow"}
                                           << "--size and --overlap cannot be used with --method slow";
    QTest::newRow("verify dry run") << QStringList{"--verify", "--dry-run"}
                                    << "--verify and --dry-run cannot be used together";
    QTest::newRow("names without number") << QStringList{"-s", "64", "--name", "{base}_{row}"}
                                          << "the name template gives two tiles of a grid of fixed-size tiles";
}

void TestCliGrid::badGridArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QTemporaryDir in, work;
    writeTestJpeg(in.filePath("p.jpg"), 60, 40);
    const SplitRun run = runSplit(arguments + QStringList{in.filePath("p.jpg")}, work.path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines.size(), 2);
    QVERIFY2(run.errLines[0].startsWith("tessarine-split: " + error), qPrintable(run.errLines[0]));
    QCOMPARE(run.errLines[1], QString("Try 'tessarine-split --help' for more information."));
    QVERIFY(filesIn(work.path()).isEmpty());
}

void TestCliGrid::pictureTooSmallForTheGridFails()
{
    // Only whole tiles asked, none fits: the picture fails (exit 1) with one line; so does an overlap that the
    // equal tiles of a rows x columns grid do not exceed.
    QTemporaryDir in, out;
    writeTestJpeg(in.filePath("p.jpg"), 60, 40);
    for (const QStringList& options : {QStringList{"-s", "64", "--partial", "drop"},
                                       QStringList{"-r", "1", "-c", "4", "--overlap", "58"}}) {
        const SplitRun run = runSplit(options + QStringList{"-o", out.path(), "p.jpg"}, in.path());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errLines.size(), 1);
        QVERIFY2(run.errLines[0].startsWith("tessarine-split: p.jpg: (60 x 40 pixels) cannot be cut into "),
                 qPrintable(run.errLines[0]));
        QVERIFY(filesIn(out.path()).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestCliGrid)
#include "test_cli_grid.moc"

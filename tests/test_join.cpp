// tessarine-join, run as the user runs it on tiles that tessarine-split cut: lossless joins equal to the source's
// pixels for every kind of JPEG and grid (overlapping tiles and part of a grid included), re-encoded joins close
// to the source, failures (a tile missing, damaged or of the wrong size) with one line and nothing written, the
// choice of a picture, bad arguments, exit status 0 / 1 / 2.

#include "support/jpegfixtures.h"
#include "support/splitprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The declaration lets QTest::addColumn and QFETCH carry JpegFixtureOptions through a data table,
// as losslessJoinsEqualTheSource_data does; without it that column would not compile.
Q_DECLARE_METATYPE(tessarine::test::JpegFixtureOptions)

using namespace tessarine;
using namespace tessarine::test;

namespace {

// Cuts `picture` (in folder) with tessarine-split and the arguments; the manifest is folder/<manifestName>.
QString cut(const QString& folder, const QStringList& arguments, const QString& manifestName = "run.json")
{
    // The manifest is written beside the pictures, so the relative tile paths it lists resolve
    // against the same working folder the join later runs in.
    const QString manifest = QDir(folder).filePath(manifestName);
    // The caller's arguments come first and "--manifest <path> -q" is appended, so every cut in
    // this file writes its manifest to a known place.
    const SplitRun run = runSplit(arguments + QStringList{"--manifest", manifest, "-q"}, folder);
    if (run.exitCode != 0)
        qWarning() << "tessarine-split failed:" << run.errLines;
    // An empty string marks a failed cut; every caller checks it with QVERIFY(!manifest.isEmpty())
    // before running the join.
    return run.exitCode == 0 ? manifest : QString();
}

// The function returns void because QVERIFY can only return from a void function; it writes the
// indented JSON of the object, replacing whatever the file held.
void writeJson(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
}

// The peak signal-to-noise ratio of b against a, in dB, over a's size (b at least as large).
double psnr(const QImage& a, const QImage& b)
{
    // The squared differences are summed as doubles: a 17600 x 16 picture has 844800 channel
    // values of up to 65025 each, which would overflow an int.
    double sum = 0;
    // The loops span a's width and height only, so b may be larger. In
    // reencodedJoinIsCloseToTheSource the 600 x 400 join is passed as a and the 601 x 401 source
    // as b, which leaves the source's extra column and row out.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Only the red, green and blue channels count; alpha is ignored. That is why the mean
            // below divides by 3 values per pixel.
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Identical pictures give mse 0, where log10 of 255²/0 would be infinite, so they are given 99
    // dB instead. For example, an mse of 6.5 gives 10 · log10(65025 / 6.5) ≈ 40.0 dB, which clears
    // every floor used below.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Names in folder that start with a dot: what a join must never leave behind.
QStringList hiddenIn(const QString& folder)
{
    QStringList hidden;
    // QDir::Hidden is needed for dot-named entries to be listed at all, and NoDotAndDotDot keeps
    // "." and ".." out; the startsWith check then drops visible names.
    for (const QString& name : QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot))
        if (name.startsWith('.'))
            hidden << name;
    return hidden;
}

} // namespace

// QtTest runs initTestCase first and then each private slot in declaration order. Every slot named
// X_data fills the table that X runs once per row.
class TestJoin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void losslessJoinsEqualTheSource_data();
    void losslessJoinsEqualTheSource();
    void tileWithAScanPerComponent();
    void overlappingAndPartialGrids();
    void reencodedJoinIsCloseToTheSource();
    void reencodedOverlapsAndPadding();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void findingsAreRefused_data();
    void findingsAreRefused();
    void manyTilesInABand_data();
    void manyTilesInABand();
    void severalPicturesNeedOneChosen();
    void badArguments_data();
    void badArguments();
    void helpAndVersion();
};

void TestJoin::initTestCase()
{
    // Every other test starts the programs through joinProgram() and its split counterpart, so
    // this check stops the run early with one clear message if they are absent.
    QVERIFY2(QFileInfo(joinProgram()).isExecutable(), "TESSARINE_BIN_DIR must name the folder of the built programs");
}

void TestJoin::losslessJoinsEqualTheSource_data()
{
    QTest::addColumn<JpegFixtureOptions>("options");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    // Each row gets its own copy of o, so resetting it with o = {} before the next row's flags
    // keeps earlier flags from leaking forward. The 4:2:2 row is the exception: it builds on the
    // still-default o left by the first two rows.
    JpegFixtureOptions o;
    // The sizes are chosen so the width and height are not multiples of 8 or 16 (613 x 411 here).
    // The last column and row of tiles therefore end in part of a block, and the join has to
    // reproduce those edge pixels exactly.
    QTest::newRow("4:2:0, odd size, 2 x 3") << o << QSize(613, 411) << 2 << 3;
    QTest::newRow("4:2:0, 1 x 1") << o << QSize(150, 100) << 1 << 1;
    o.sampling422 = true;
    QTest::newRow("4:2:2, 3 x 2") << o << QSize(333, 219) << 3 << 2;
    o = {};
    o.sampling444 = true;
    QTest::newRow("4:4:4, 2 x 3") << o << QSize(301, 203) << 2 << 3;
    o = {};
    o.grayscale = true;
    QTest::newRow("gray, 3 x 3") << o << QSize(257, 199) << 3 << 3;
    o = {};
    o.cmyk = true;
    QTest::newRow("CMYK, 2 x 2") << o << QSize(210, 170) << 2 << 2;
    o = {};
    o.rgb = true;
    QTest::newRow("RGB, 2 x 3") << o << QSize(250, 180) << 2 << 3;
    o = {};
    o.progressive = true;
    QTest::newRow("progressive, 2 x 3") << o << QSize(401, 297) << 2 << 3;
    o = {};
    o.separateScans = true; // the tiles keep a scan per component: their first scan holds one component
    QTest::newRow("one scan per component, 2 x 3") << o << QSize(389, 263) << 2 << 3;
    o = {};
    o.restartRows = 1;
    QTest::newRow("restart markers, 3 x 3") << o << QSize(355, 245) << 3 << 3;
    o = {};
    // Orientation 6 and a fake ICC profile are checked after the join: the joined file must carry
    // the same orientation and exactly these profile bytes.
    o.exifOrientation = 6;
    o.icc = fakeIccProfile();
    QTest::newRow("turned, ICC profile, 2 x 3") << o << QSize(333, 251) << 2 << 3;
}

void TestJoin::losslessJoinsEqualTheSource()
{
    QFETCH(JpegFixtureOptions, options);
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("source.jpg"), size.width(), size.height(), options);
    QVERIFY(QDir(dir.path()).mkdir("tiles"));
    const QString manifest = cut(dir.path(), {"--lossless", "-r", QString::number(rows), "-c", QString::number(cols),
                                              "-o", "tiles", "source.jpg"});
    QVERIFY(!manifest.isEmpty());
    // With no -o the join names its output from the picture, source.jpg giving source_joined.jpg,
    // which is read back below.
    const SplitRun run = runJoin({manifest}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errLines.isEmpty(), qPrintable(run.errLines.join('\n')));
    // The summary counts rows × cols tiles, for example "joined 6 tiles of source.jpg into " for a
    // 2 x 3 grid.
    QVERIFY(run.out.startsWith(QStringLiteral("joined %1 tiles of source.jpg into ").arg(rows * cols)));
    // A lossless join of a whole grid is as large as the source, so no "note:" line about a
    // smaller result may appear.
    QVERIFY(!run.out.contains("note:"));
    JpegFileInfo sourceInfo, joinedInfo;
    QByteArray source, joined;
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("source.jpg"), sourceInfo, source));
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("source_joined.jpg"), joinedInfo, joined));
    QCOMPARE(joinedInfo.width, sourceInfo.width);
    QCOMPARE(joinedInfo.height, sourceInfo.height);
    QCOMPARE(joinedInfo.colorSpace, sourceInfo.colorSpace);
    QCOMPARE(joinedInfo.orientation, sourceInfo.orientation);
    QCOMPARE(joinedInfo.icc, options.icc);
    // Both decoded buffers are compared byte for byte, so a single differing sample in any tile
    // fails the row.
    QVERIFY2(joined == source, "the joined picture's pixels differ from the source's");
    // The join must leave no dot-named file in the folder, whether a temporary output or anything
    // else.
    QVERIFY(hiddenIn(dir.path()).isEmpty());
}

void TestJoin::tileWithAScanPerComponent()
{
    // A tile rewritten with one scan per component (its first scan holds one component, as jpegtran -scans can
    // write it) still joins by its frame's components, back to the source's very pixels.
    const QString jpegtran = QStandardPaths::findExecutable("jpegtran");
    if (jpegtran.isEmpty())
        QSKIP("jpegtran (libjpeg-turbo-progs) is not installed");
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("source.jpg"), 389, 263);
    QVERIFY(QDir(dir.path()).mkdir("tiles"));
    const QString manifest = cut(dir.path(), {"--lossless", "-r", "2", "-c", "3", "-o", "tiles", "source.jpg"});
    QVERIFY(!manifest.isEmpty());
    // Each line of the jpegtran scan script sends one component (0, 1 or 2) through the full 0–63
    // coefficient range with no successive approximation, so the rewritten tile's first scan holds
    // a single component.
    writeBytes(dir.filePath("scans.txt"), "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
    QProcess rewrite;
    rewrite.setWorkingDirectory(dir.path());
    // The script is applied to the second tile only, and "-copy all" keeps its markers. The file
    // is written under another name first, because jpegtran is given separate input and output
    // paths.
    rewrite.start(jpegtran, {"-scans", "scans.txt", "-copy", "all", "-outfile", "tiles/rescanned.jpg",
                             "tiles/source_0002.jpg"});
    QVERIFY(rewrite.waitForFinished() && rewrite.exitCode() == 0);
    // The original tile is removed before the rename, because QFile::rename does not overwrite an
    // existing file.
    QVERIFY(QFile::remove(dir.filePath("tiles/source_0002.jpg")));
    QVERIFY(QFile::rename(dir.filePath("tiles/rescanned.jpg"), dir.filePath("tiles/source_0002.jpg")));

    const SplitRun run = runJoin({manifest}, dir.path());
    QCOMPARE(run.exitCode, 0);
    JpegFileInfo sourceInfo, joinedInfo;
    QByteArray source, joined;
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("source.jpg"), sourceInfo, source));
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("source_joined.jpg"), joinedInfo, joined));
    QCOMPARE(joinedInfo.width, sourceInfo.width);
    QVERIFY2(joined == source, "the joined picture's pixels differ from the source's");
}

void TestJoin::overlappingAndPartialGrids()
{
    // The tiles of a 2 x 2 and a 3 x 3 lossless cut of one picture, listed in one manifest, overlap on the block
    // grid; the first two tiles alone (the top band) join into that band.
    QTemporaryDir dir;
    // A height of 261 is not a multiple of 8, so the bands of the 2 x 2 and 3 x 3 cuts end at
    // different block rows and their tiles overlap.
    writeTestJpeg(dir.filePath("p.jpg"), 389, 261);
    QVERIFY(QDir(dir.path()).mkdir("a"));
    QVERIFY(QDir(dir.path()).mkdir("b"));
    const QString first = cut(dir.path(), {"--lossless", "-r", "2", "-c", "2", "-o", "a", "p.jpg"}, "a.json");
    const QString second = cut(dir.path(), {"--lossless", "-r", "3", "-c", "3", "-o", "b", "p.jpg"}, "b.json");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // QJsonObject and QJsonArray hold values, not references, so each edited level is written back
    // up the chain below: the tiles into the picture, the picture into pictures, and pictures into
    // root.
    QJsonObject root = readManifest(first);
    QJsonArray pictures = root["pictures"].toArray();
    QJsonObject picture = pictures[0].toObject();
    QJsonArray tiles = picture["tiles"].toArray();
    // The first two tiles of the 2 x 2 cut, its top row, are saved before the second cut's tiles
    // are appended.
    const QJsonArray topBand{tiles[0], tiles[1]};
    for (const QJsonValue& tile : readManifest(second)["pictures"][0]["tiles"].toArray()) {
        QJsonObject t = tile.toObject();
        // Tiles from the second manifest are renumbered after the first's. The 4 tiles of the 2 x
        // 2 cut keep 1–4, and the 9 of the 3 x 3 cut become 5–13, since tiles.size() + 1 is read
        // before each append.
        t["number"] = tiles.size() + 1;
        tiles.append(t);
    }
    picture["tiles"] = tiles;
    pictures[0] = picture;
    root["pictures"] = pictures;
    writeJson(dir.filePath("both.json"), root);
    // picture still holds the first manifest's other fields, so top.json describes the same 389 x
    // 261 picture with only the two top tiles.
    picture["tiles"] = topBand;
    pictures[0] = picture;
    root["pictures"] = pictures;
    writeJson(dir.filePath("top.json"), root);

    JpegFileInfo info, joinedInfo;
    QByteArray source, joined;
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("p.jpg"), info, source));
    SplitRun run = runJoin({"-o", "both.jpg", "both.json"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("both.jpg"), joinedInfo, joined));
    QVERIFY2(joined == source, "the overlapping tiles' join differs from the source");

    run = runJoin({"-o", "top.jpg", "top.json"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    const int bandHeight = topBand[0].toObject()["height"].toInt();
    // The band is as wide as the picture but only as tall as one tile, so the join reports that it
    // is smaller than p.jpg.
    QVERIFY(run.out.contains(QStringLiteral("note: top.jpg is 389 x %1, smaller than p.jpg (389 x 261)").arg(bandHeight)));
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("top.jpg"), joinedInfo, joined));
    QCOMPARE(joinedInfo.height, bandHeight);
    // The decoded buffer holds 3 bytes per pixel, row after row from the top, so its first 389 · 3
    // · bandHeight bytes are exactly the band's rows of the source.
    QVERIFY(joined == source.left(qsizetype(389) * 3 * bandHeight));
}

void TestJoin::reencodedJoinIsCloseToTheSource()
{
    // 601 x 401 in 2 x 3 equal tiles leaves the last column and row out: the join is 600 x 400 and says so.
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("photo.jpg"), 601, 401);
    // Without --lossless the tiles are re-encoded at quality 90. This is the value "--quality
    // source" is expected to reuse below.
    const QString manifest = cut(dir.path(), {"-r", "2", "-c", "3", "--quality", "90", "photo.jpg"});
    QVERIFY(!manifest.isEmpty());
    const QImage source = decodeJpeg(dir.filePath("photo.jpg"));
    // The floors allow for two rounds of lossy encoding: 32 dB when the join reuses quality 90,
    // and 26 dB at quality 40.
    for (const auto& [quality, floor] : {std::pair{QString("source"), 32.0}, std::pair{QString("40"), 26.0}}) {
        const SplitRun run = runJoin({"--quality", quality, "-o", "joined.jpg", manifest}, dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(quality == "source" ? "quality 90" : "quality 40"));
        // With equal tiles, 601 / 3 gives 200 columns with 1 pixel left over and 401 / 2 gives 200
        // rows with 1 left over. The tiles are therefore 200 x 200 and the join is 600 x 400.
        QVERIFY(run.out.contains("note: joined.jpg is 600 x 400, smaller than photo.jpg (601 x 401)"));
        const QImage joined = decodeJpeg(dir.filePath("joined.jpg"));
        QCOMPARE(joined.size(), QSize(600, 400));
        const double db = psnr(joined, source);
        QVERIFY2(db > floor, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
    }
}

void TestJoin::reencodedOverlapsAndPadding()
{
    // Flat red and blue tiles in a manifest written here: where they overlap the first (red) gives the pixels,
    // a pixel in no tile is black, and padded tiles (64 x 64 files) give only their rectangles.
    QTemporaryDir dir;
    // Each flat tile is a 64 x 64 file of one colour. Its rectangle in the manifest decides how
    // much of it the join uses.
    const auto flat = [&](const QString& name, Qt::GlobalColor colour) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        writeTestJpeg(dir.filePath(name), image);
        return dir.filePath(name);
    };
    const QString red = flat("red.jpg", Qt::red);
    const QString blue = flat("blue.jpg", Qt::blue);
    // Every tile sits in row 1 with its number as its column. The x, y, width and height fields
    // give the rectangle it covers in the picture.
    const auto tile = [](const QString& file, int number, QRect rect) {
        return QJsonObject{{"file", file}, {"number", number}, {"row", 1}, {"col", number},
                           {"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
    };
    // flat.jpg is never written here: the joins name their output with -o, and the manifest
    // supplies the picture's size.
    const auto picture = [](QSize size, const QJsonArray& tiles) {
        return QJsonObject{{"path", "flat.jpg"}, {"width", size.width()}, {"height", size.height()}, {"rows", 1},
                           {"cols", 2}, {"quality", 95}, {"status", "ok"}, {"tiles", tiles}};
    };
    writeJson(dir.filePath("overlap.json"),
              QJsonObject{{"pictures", QJsonArray{picture(QSize(112, 112), QJsonArray{tile(red, 1, QRect(0, 0, 64, 64)),
                                                                                         tile(blue, 2, QRect(48, 48, 64, 64))})}}});
    QJsonObject padded = picture(QSize(96, 48), QJsonArray{tile(red, 1, QRect(0, 0, 64, 48)),
                                                          tile(blue, 2, QRect(64, 0, 32, 48))});
    // These fields describe a padded grid: every tile file is 64 x 64, while the blue tile's
    // rectangle is only 32 x 48 and the red tile's is 64 x 48.
    padded["partial"] = "pad";
    padded["tileWidth"] = 64;
    padded["tileHeight"] = 64;
    writeJson(dir.filePath("padded.json"), QJsonObject{{"pictures", QJsonArray{padded}}});

    SplitRun run = runJoin({"-o", "overlap.jpg", "overlap.json"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QImage joined = decodeJpeg(dir.filePath("overlap.jpg"));
    QCOMPARE(joined.size(), QSize(112, 112));
    // The point (56, 56) lies in both tiles, and red is listed first, so it must win.
    QVERIFY(coloursNear(joined.pixelColor(56, 56), Qt::red));
    QVERIFY(coloursNear(joined.pixelColor(100, 100), Qt::blue));
    // At (100, 8) the x lies past red's 0–63 and the y lies above blue's 48, so no tile covers the
    // pixel and it must be black.
    QVERIFY(coloursNear(joined.pixelColor(100, 8), Qt::black));
    run = runJoin({"-o", "padded.jpg", "padded.json"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    joined = decodeJpeg(dir.filePath("padded.jpg"));
    QCOMPARE(joined.size(), QSize(96, 48));
    QVERIFY(coloursNear(joined.pixelColor(56, 40), Qt::red));
    // At (72, 40) the pixel falls in blue's rectangle. The join is still 96 x 48, so only the left
    // 32 x 48 of the 64 x 64 blue file is used.
    QVERIFY(coloursNear(joined.pixelColor(72, 40), Qt::blue));
}

void TestJoin::failuresWriteNothing_data()
{
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    // The three damages run once for lossless and once for re-encoded tiles, 6 rows in all, and
    // the fill case adds a seventh for lossless only.
    for (const bool lossless : {true, false}) {
        const char* kind = lossless ? "lossless" : "re-encoded";
        QTest::addRow("%s, missing tile", kind) << lossless << "missing" << "tiles/p_0002.jpg is missing";
        QTest::addRow("%s, damaged tile", kind) << lossless << "damaged" << "tiles/p_0002.jpg is damaged";
        QTest::addRow("%s, tile of the wrong size", kind) << lossless << "size" << "tiles/p_0002.jpg is 80 x 80 pixels";
    }
    // FF FF 00 in a tile's scan: libjpeg reads it one way or another depending on its buffering.
    QTest::addRow("lossless, fill bytes before a stuffed zero") << true << "fill" << "tiles/p_0002.jpg is damaged";
}

void TestJoin::failuresWriteNothing()
{
    QFETCH(bool, lossless);
    QFETCH(QString, damage);
    QFETCH(QString, said);
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("p.jpg"), 320, 240);
    QVERIFY(QDir(dir.path()).mkdir("tiles"));
    // Leaving the flag out gives re-encoded tiles. The 320 x 240 picture is cut into four 160 x
    // 120 tiles, and p_0002.jpg is the second of them.
    const QStringList how = lossless ? QStringList{"--lossless"} : QStringList{};
    const QString manifest = cut(dir.path(), how + QStringList{"-r", "2", "-c", "2", "-o", "tiles", "p.jpg"});
    QVERIFY(!manifest.isEmpty());
    const QString tile = dir.filePath("tiles/p_0002.jpg");
    if (damage == "missing") {
        QVERIFY(QFile::remove(tile));
    } else if (damage == "damaged") {
        // The length is read before the file is removed, because it no longer exists afterwards.
        // The new p_0002.jpg is made by writeTruncatedCopy from p_0001.jpg, with half of p_0002's
        // old length.
        const qint64 length = QFileInfo(tile).size();
        QVERIFY(QFile::remove(tile));
        writeTruncatedCopy(dir.filePath("tiles/p_0001.jpg"), tile, length / 2);
    } else if (damage == "fill") {
        QFile file(tile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The search starts at the start-of-scan marker, so the first FF 00 it finds lies in the
        // entropy-coded data rather than in a header.
        const qsizetype stuffed = bytes.indexOf(QByteArray("\xff\x00", 2), bytes.indexOf("\xff\xda"));
        QVERIFY(stuffed > 0);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An extra FF is inserted before that stuffed zero, so the scan reads FF FF 00 where it
        // read FF 00 before.
        file.write(bytes.insert(stuffed, '\xff'));
    } else {
        QVERIFY(QFile::remove(tile));
        // An 80 x 80 JPEG replaces a tile the manifest lists as 160 x 120, and the error must
        // quote its real size.
        writeTestJpeg(tile, 80, 80);
    }
    const SplitRun run = runJoin({manifest}, dir.path());
    // A failed tile gives exit status 1, one stderr line naming the tile, nothing on stdout, no
    // p_joined.jpg and no dot-named leftovers.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("tessarine-join: tile ") && run.errLines[0].contains(said),
             qPrintable(run.errLines[0]));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("p_joined.jpg")));
    QVERIFY(hiddenIn(dir.path()).isEmpty());
}

void TestJoin::findingsAreRefused_data()
{
    // tests/data/join (its README.md tells each): manifests and tiles found by fuzzing, each once joined wrongly
    // or crashing the join.
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QString>("said");
    QTest::newRow("rectangle wider than its padded tile") << "pad-overflow/m2.json"
                                                          << "p64_0001.jpg is 64 x 32, larger than the grid's padded "
                                                             "tile (32 x 32)";
    QTest::newRow("padded tile smaller than the rectangles") << "pad-overflow/m3.json"
                                                             << "small.jpg is 32 x 32, larger than the grid's padded "
                                                                "tile (16 x 16)";
    QTest::newRow("picture and rectangle 60000 wide, padded tile 32") << "pad-overflow/m4.json"
                                                                      << "p64_0001.jpg is 60000 x 32, larger";
    QTest::newRow("x = -2147483648") << "join-sanitizer-32fed12dcc/mm.json"
                                     << "tiles/src_0006.jpg has no valid place (x and y must be whole numbers from 0 "
                                        "to 65499)";
    QTest::newRow("y = -16") << "negative-y/m2.json" << "p64_0002.jpg has no valid place";
    QTest::newRow("picture 70000 wide") << "wide-lossless/m2.json"
                                        << "picture p64.jpg has no valid size (whole numbers from 1 to 65500";
    QTest::newRow("lossless tile without its quantisation table")
        << "join-output-warns-4e305d10cf/mm.json"
        << "tiles/mut.jpg is damaged: a component names a quantisation table the tile does not define";
    // Seen in fuzz_join's log: a file name with a NUL character, which the system reads only up to it.
    QTest::newRow("NUL in a tile's file name") << "nul-in-file-name/m.json"
                                               << "m.json: a tile's file name holds a NUL character";
    // Found by fuzz_join: a tile whose scan names a Huffman table number past libjpeg's four (the join's own
    // reader once looked the table up out of bounds); libjpeg refuses them.
    QTest::newRow("scan names DC table 14") << "fuzz-huffman-table-number-fe2a89b708/m.json"
                                            << "t4.jpg is damaged: Huffman table 0x0e was not defined";
    QTest::newRow("scan names table 4, third tile") << "fuzz-huffman-table-number-7a38673f92/m.json"
                                                    << "t3.jpg is damaged: Invalid SOS parameters for sequential JPEG";
    QTest::newRow("scan names table 4, first tile") << "fuzz-huffman-table-number-e6590e7374/m.json"
                                                    << "t1.jpg is damaged: Invalid SOS parameters for sequential JPEG";
    // Found by fuzz_join: a tile whose one scan has the parameters of no sequential scan (Ss, Se, Ah, Al), which
    // libjpeg refuses as the split does; the join's own scan reader once read it as if they were 0, 63, 0, 0.
    QTest::newRow("scan parameters of no sequential scan, t4.jpg") << "fuzz-sos-parameters-02beded105/m.json"
                                                              << "t4.jpg is damaged: Invalid SOS parameters for sequential JPEG";
    QTest::newRow("scan parameters of no sequential scan, t1.jpg") << "fuzz-sos-parameters-4f25a76059/m.json"
                                                              << "t1.jpg is damaged: Invalid SOS parameters for sequential JPEG";
    QTest::newRow("scan parameters of no sequential scan, t3.jpg") << "fuzz-sos-parameters-be41c53639/m.json"
                                                              << "t3.jpg is damaged: Invalid SOS parameters for sequential JPEG";
}

void TestJoin::findingsAreRefused()
{
    QFETCH(QString, manifest);
    QFETCH(QString, said);
    QTemporaryDir dir;
    // The join runs in an empty temporary folder and reads the manifest, and the tiles it names,
    // from the test data.
    const SplitRun run = runJoin({"-o", "joined.jpg", testDataPath("join/" + manifest)}, dir.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("tessarine-join: ") && run.errLines[0].contains(said),
             qPrintable(run.errLines[0]));
    QVERIFY(run.out.isEmpty());
    // The folder must stay completely empty, hidden entries included, so a refused join may leave
    // neither a partial joined.jpg nor any temporary file.
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestJoin::manyTilesInABand_data()
{
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("cols");
    // 17600 / 1100 gives tiles 16 pixels wide. With a height of 16, each tile is a single row of
    // units.
    QTest::newRow("lossless, 1100 tiles of one row of units") << true << QSize(17600, 16) << 1100;
    QTest::newRow("re-encoded, 1100 tiles") << false << QSize(17600, 16) << 1100;
    // Two bands of 300 tiles, each several rows of units high: most are held whole while the rows pass them.
    QTest::newRow("lossless, 2 x 300 tiles") << true << QSize(4800, 100) << 300;
    QTest::newRow("re-encoded, 2 x 300 tiles") << false << QSize(4800, 100) << 300;
}

void TestJoin::manyTilesInABand()
{
    // Hundreds of tiles side by side in a band, joined with 256 files allowed open: the join keeps a few tiles
    // open at once and holds the others' rows (it once opened every tile of a band and ran out of files).
    QFETCH(bool, lossless);
    QFETCH(QSize, size);
    QFETCH(int, cols);
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("w.jpg"), size.width(), size.height());
    QVERIFY(QDir(dir.path()).mkdir("tiles"));
    const QStringList how = lossless ? QStringList{"--lossless"} : QStringList{"--quality", "95"};
    // Two rows only when the picture is taller than 16, so the 17600 x 16 cases keep a single
    // band.
    const QString rows = size.height() > 16 ? "2" : "1";
    const QString manifest =
        cut(dir.path(), how + QStringList{"-r", rows, "-c", QString::number(cols), "-o", "tiles", "w.jpg"});
    QVERIFY(!manifest.isEmpty());
    // In sh -c the first argument after the script becomes $0, so the script runs the join program
    // with its remaining arguments. ulimit -n 256 caps open files below the 1100 or 300 tiles per
    // band, and exec lets the join's own exit status reach run.exitCode.
    const SplitRun run = runProgram("/bin/sh",
                                    {"-c", "ulimit -n 256 && exec \"$0\" \"$@\"", joinProgram(), "-q", "-o",
                                     "joined.jpg", manifest},
                                    dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.errLines.join('\n')));
    JpegFileInfo sourceInfo, joinedInfo;
    QByteArray source, joined;
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("w.jpg"), sourceInfo, source));
    QVERIFY(decodeJpegUnsmoothed(dir.filePath("joined.jpg"), joinedInfo, joined));
    QCOMPARE(QSize(joinedInfo.width, joinedInfo.height), size);
    if (lossless) {
        QVERIFY2(joined == source, "the joined picture's pixels differ from the source's");
    } else {
        // The re-encoded case goes through quality 95 and a join, so pixels are compared by PSNR
        // against a 30 dB floor instead of byte for byte.
        const double db = psnr(decodeJpeg(dir.filePath("joined.jpg")), decodeJpeg(dir.filePath("w.jpg")));
        QVERIFY2(db > 30, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
    }
}

void TestJoin::severalPicturesNeedOneChosen()
{
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("a.jpg"), 120, 80);
    writeTestJpeg(dir.filePath("b.jpg"), 96, 64);
    // Without -r or -c, each picture gets its own entry in one run.json, and that is what makes
    // --picture necessary.
    const QString manifest = cut(dir.path(), {"--lossless", "a.jpg", "b.jpg"});
    QVERIFY(!manifest.isEmpty());
    SplitRun run = runJoin({manifest}, dir.path());
    // Status 2 marks a usage problem, unlike the status 1 of a failing tile, and no output may be
    // written.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines.value(0),
             QStringLiteral("tessarine-join: the manifest lists 2 pictures; choose one with --picture: a.jpg, b.jpg"));
    QVERIFY(!QFileInfo::exists(dir.filePath("a_joined.jpg")));
    // The -q flag empties stdout. Naming b.jpg joins just that picture into b_joined.jpg, which
    // must have b's width of 96.
    run = runJoin({"-q", "--picture", "b.jpg", manifest}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(readJpegInfo(dir.filePath("b_joined.jpg")).width, 96);
}

void TestJoin::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("no manifest") << QStringList{} << "no manifest given";
    QTest::newRow("two manifests") << QStringList{"run.json", "run.json"} << "one manifest at a time, not 2";
    QTest::newRow("quality 0") << QStringList{"--quality", "0", "run.json"}
                               << "--quality must be a whole number from 1 to 100 or source, not \"0\"";
    QTest::newRow("unknown option") << QStringList{"--rows", "2", "run.json"} << "unknown option 'rows'";
    QTest::newRow("output is a folder") << QStringList{"-o", ".", "run.json"} << "--out names the folder ., not a file";
    QTest::newRow("output folder missing") << QStringList{"-o", "nowhere/x.jpg", "run.json"} << "does not exist";
    // run.json comes from a --lossless cut, so any --quality value is refused here. The 0 in the
    // row above is refused for its range alone.
    QTest::newRow("quality of lossless tiles") << QStringList{"--quality", "80", "run.json"}
                                               << "--quality cannot be used with lossless tiles";
    QTest::newRow("picture not listed") << QStringList{"--picture", "other.jpg", "run.json"}
                                        << "--picture other.jpg is not in the manifest; it lists: p.jpg";
    // A 1 x 2 lossless cut of p.jpg writes p_0001.jpg and p_0002.jpg, and the join must refuse to
    // write over either of them.
    QTest::newRow("output is a tile") << QStringList{"-o", "p_0001.jpg", "run.json"} << "is one of the tiles";
}

void TestJoin::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QTemporaryDir dir;
    writeTestJpeg(dir.filePath("p.jpg"), 64, 48);
    // Every row needs a real run.json of lossless tiles beside p.jpg, so errors that depend on the
    // manifest's contents can be reached.
    QVERIFY(!cut(dir.path(), {"--lossless", "-r", "1", "-c", "2", "p.jpg"}).isEmpty());
    // The list of files, hidden ones included, is compared after the run, so a refused argument
    // may neither create nor remove a file.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const SplitRun run = runJoin(arguments, dir.path());
    QCOMPARE(run.exitCode, 2);
    // Every bad argument gives two stderr lines: the message, then the --help hint checked below.
    QCOMPARE(run.errLines.size(), 2);
    QVERIFY2(run.errLines[0].startsWith("tessarine-join: ") && run.errLines[0].contains(said),
             qPrintable(run.errLines[0]));
    QCOMPARE(run.errLines[1], QStringLiteral("Try 'tessarine-join --help' for more information."));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

void TestJoin::helpAndVersion()
{
    QTemporaryDir dir;
    SplitRun run = runJoin({"--help"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    // --help and -v both print to stdout and exit 0. Help must show the usage line and the
    // --picture option.
    QVERIFY(run.out.startsWith("Usage: tessarine-join [options] MANIFEST"));
    QVERIFY(run.out.contains("--picture <PATH>"));
    run = runJoin({"-v"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("tessarine-join "));
}

// The macro runs the slots under a QCoreApplication, and the .moc include supplies the meta-object
// code for TestJoin's Q_OBJECT, which is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestJoin)
#include "test_join.moc"

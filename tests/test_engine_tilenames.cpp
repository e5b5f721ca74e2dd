// TileNameTemplate (the window's names by default, placeholders, refused templates) and the run's Manifest
// (JSON read back, written whole under a temporary name).

#include "engine/output/manifest.h"
#include "engine/base/padnumber.h"
#include "engine/output/tilenametemplate.h"
#include "services/pathhelpers.h"
#include "support/cuttiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;
using namespace tessarine::test;

// Checks TileNameTemplate's names and refusals, and the Manifest's JSON and how it is written to
// disk.
class TestEngineTileNames : public QObject {
    Q_OBJECT

private slots:
    void defaultGivesTheWindowsNames_data();
    void defaultGivesTheWindowsNames();
    void placeholders_data();
    void placeholders();
    void refusedTemplates_data();
    void refusedTemplates();
    void manifestReadsBack();
    void manifestIsWrittenWhole();
};

// The rows cover a plain name, one with several dots, one that is only an extension, and a tile
// number wider than four digits.
void TestEngineTileNames::defaultGivesTheWindowsNames_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<qint64>("number");
    QTest::newRow("plain") << QStringLiteral("/p/holiday.jpg") << qint64(1);
    QTest::newRow("two dots") << QStringLiteral("/p/holiday.2020.jpg") << qint64(6);
    QTest::newRow("no base") << QStringLiteral("/p/.jpg") << qint64(12);
    QTest::newRow("five digits") << QStringLiteral("/p/big.jpeg") << qint64(12345);
}

void TestEngineTileNames::defaultGivesTheWindowsNames()
{
    QFETCH(QString, picture);
    QFETCH(qint64, number);
    // A default-constructed template has no error and must give exactly the path TileFileName
    // builds from the folder, BaseNameOf the picture and the number.
    const TileNameTemplate names;
    QVERIFY(names.error().isEmpty());
    QCOMPARE(names.tilePath(QStringLiteral("/out/"), picture, number, 1, 1, 200, 200),
             TileFileName(QStringLiteral("/out/"), BaseNameOf(picture), number));
}

// The rows show that {base} stops at the first dot ("2024"), {stem} drops only the last extension,
// and {n} pads to four digits.
void TestEngineTileNames::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    // Tile 6 of a 2 x 3 grid (band 2, column 3) of "2024.07.15 beach.jpg".
    QTest::newRow("base") << QStringLiteral("{base}_{n}") << QStringLiteral("2024_0006.jpg");
    QTest::newRow("stem") << QStringLiteral("{stem}-{n}") << QStringLiteral("2024.07.15 beach-0006.jpg");
    QTest::newRow("row and col") << QStringLiteral("{stem}_r{row}c{col}") << QStringLiteral("2024.07.15 beach_r2c3.jpg");
    QTest::newRow("grid size") << QStringLiteral("{base}_{rows}x{cols}_{n}") << QStringLiteral("2024_2x3_0006.jpg");
    // An ending of .JPEG is kept as it is, so case does not matter there, while .png is not a JPEG
    // ending and gets .jpg added after it.
    QTest::newRow("own extension kept") << QStringLiteral("t{n}.JPEG") << QStringLiteral("t0006.JPEG");
    QTest::newRow("other extension gets .jpg") << QStringLiteral("t{n}.png") << QStringLiteral("t0006.png.jpg");
}

void TestEngineTileNames::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    const TileNameTemplate names(text);
    QCOMPARE(names.error(), QString());
    // gridError must also accept these templates for a 2 × 3 grid, since each of them keeps the
    // six names apart.
    QCOMPARE(names.gridError(2, 3), QString());
    QCOMPARE(names.fileName(QStringLiteral("/p/2024.07.15 beach.jpg"), 6, 2, 3, 2, 3), name);
}

// The error column is a piece of the expected message, checked with contains; an empty one means
// the template must be accepted.
void TestEngineTileNames::refusedTemplates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QString() << 2 << 2 << QStringLiteral("empty");
    QTest::newRow("unknown placeholder") << QStringLiteral("{base}_{num}") << 2 << 2 << QStringLiteral("{num}");
    QTest::newRow("slash") << QStringLiteral("tiles/{n}") << 2 << 2 << QStringLiteral("\"/\"");
    QTest::newRow("open brace") << QStringLiteral("{base_{n}") << 2 << 2 << QStringLiteral("without \"}\"");
    QTest::newRow("close brace") << QStringLiteral("base}_{n}") << 2 << 2 << QStringLiteral("without \"{\"");
    QTest::newRow("no number") << QStringLiteral("{base}") << 2 << 2 << QStringLiteral("same name");
    // With two columns both tiles of a band get the same {row}; with one column, as in the row
    // below, every band is a single tile.
    QTest::newRow("row only, two columns") << QStringLiteral("{base}_{row}") << 2 << 2 << QStringLiteral("same name");
    // On a 12 × 12 grid, row 1 col 11 and row 11 col 1 both give "111", so the names collide.
    QTest::newRow("row and col run together") << QStringLiteral("{row}{col}") << 12 << 12 << QStringLiteral("same name");
    QTest::newRow("row only, one column is fine") << QStringLiteral("{base}_{row}") << 5 << 1 << QString();
    // A single tile cannot collide, so a template without a number is accepted.
    QTest::newRow("one tile needs no number") << QStringLiteral("{stem}") << 1 << 1 << QString();
}

void TestEngineTileNames::refusedTemplates()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QString, error);
    // Only gridError is checked, so faults in the text alone, such as an empty template or a stray
    // brace, must show up through it as well.
    const QString found = TileNameTemplate(text).gridError(rows, cols);
    if (error.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(error), qPrintable(found));
}

void TestEngineTileNames::manifestReadsBack()
{
    // The second argument comes back as the "version" field, as checked below.
    Manifest manifest(QStringLiteral("tessarine-split"), QStringLiteral("1.2.3"));
    Manifest::Picture ok;
    ok.path = QStringLiteral("a b.jpg");
    ok.width = 600;
    ok.height = 400;
    ok.rows = 1;
    ok.cols = 2;
    ok.quality = 92;
    ok.ok = true;
    // Each tile's rectangle gives its x and width in the JSON, checked for the second tile below.
    ok.tiles = {{QStringLiteral("out/a_0001.jpg"), 1, 1, 1, QRect(0, 0, 300, 400), false, std::nullopt},
                {QStringLiteral("out/a_0002.jpg"), 2, 1, 2, QRect(300, 0, 300, 400), false, std::nullopt}};
    manifest.add(ok);
    Manifest::Picture failed;
    failed.path = QStringLiteral("bad.jpg");
    failed.rows = 1;
    failed.cols = 2;
    // quality holds either a number or the text "lossless", and the JSON keeps whichever type it
    // was given.
    failed.quality = QStringLiteral("lossless");
    // With ok left unset and an error given, the picture reads back as "failed" with an empty
    // tiles array.
    failed.error = QStringLiteral("not a picture");
    manifest.add(failed);

    QJsonParseError parse;
    // The parse error is checked first, since an invalid document would leave object() empty and
    // make the field checks meaningless.
    const QJsonObject root = QJsonDocument::fromJson(manifest.toJson(), &parse).object();
    QCOMPARE(parse.error, QJsonParseError::NoError);
    QCOMPARE(root[QStringLiteral("version")].toString(), QStringLiteral("1.2.3"));
    const QJsonArray pictures = root[QStringLiteral("pictures")].toArray();
    QCOMPARE(pictures.size(), 2);
    const QJsonObject first = pictures[0].toObject();
    QCOMPARE(first[QStringLiteral("path")].toString(), QStringLiteral("a b.jpg"));
    QCOMPARE(first[QStringLiteral("quality")].toInt(), 92);
    QCOMPARE(first[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    const QJsonObject tile = first[QStringLiteral("tiles")].toArray()[1].toObject();
    QCOMPARE(tile[QStringLiteral("file")].toString(), QStringLiteral("out/a_0002.jpg"));
    QCOMPARE(tile[QStringLiteral("col")].toInt(), 2);
    QCOMPARE(tile[QStringLiteral("x")].toInt(), 300);
    QCOMPARE(tile[QStringLiteral("width")].toInt(), 300);
    const QJsonObject second = pictures[1].toObject();
    QCOMPARE(second[QStringLiteral("quality")].toString(), QStringLiteral("lossless"));
    QCOMPARE(second[QStringLiteral("status")].toString(), QStringLiteral("failed"));
    QCOMPARE(second[QStringLiteral("error")].toString(), QStringLiteral("not a picture"));
    QVERIFY(second[QStringLiteral("tiles")].toArray().isEmpty());
}

void TestEngineTileNames::manifestIsWrittenWhole()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("run.json"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // A file already at the target, which write must replace.
    old.write("old");
    old.close();
    Manifest manifest(QStringLiteral("tessarine-split"), QStringLiteral("1"));
    manifest.write(target);
    // Only run.json remains, so no temporary file used by the write is left behind.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("run.json")});
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file's bytes equal a fresh toJson, so the written content is exactly what toJson gives
    // for the unchanged manifest.
    QCOMPARE(written.readAll(), manifest.toJson());
}

QTEST_GUILESS_MAIN(TestEngineTileNames)
#include "test_engine_tilenames.moc"

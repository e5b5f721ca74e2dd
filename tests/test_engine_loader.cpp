// LoadPictureInto and what the cutter does with bad pictures: files that are no picture, empty, missing,
// truncated or damaged JPEGs, and headers that claim enormous sizes. Nothing crashes or hangs, the loader
// answers false or the writer reports one failure, and no tile or temporary file is left behind.

#include "engine/cutter.h"
#include "engine/pictureloader.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/scripteddialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessarine;
using namespace tessarine::test;

class TestEngineLoader : public QObject {
    Q_OBJECT

private slots:
    void jpegIsHeldByItsHeader();
    void turnedJpegReportsDisplayedSize();
    void badFilesAreNotLoaded_data();
    void badFilesAreNotLoaded();
    void failedLoadEmptiesTheHolder();
    void pipeIsNeverOpened();
    void tooBigIsSaidOnlyWhenAsked_data();
    void tooBigIsSaidOnlyWhenAsked();
    void damagedJpegLeavesNoTile_data();
    void damagedJpegLeavesNoTile();
    void fileGoneBeforeCuttingIsOneFailure();
};

void TestEngineLoader::jpegIsHeldByItsHeader()
{
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("a.jpg"), 321, 123);
    PictureHolder holder;
    ScriptedDialogs dialogs;
    QVERIFY(LoadPictureInto(holder, picture, true, &dialogs));
    QVERIFY(holder.holdsPicture());
    QCOMPARE(holder.kind(), PictureHolder::Kind::Jpeg);
    QCOMPARE(holder.width(), 321);
    QCOMPARE(holder.height(), 123);
    QCOMPARE(holder.path(), picture);
    QVERIFY(dialogs.calls().isEmpty());
    // Only the header is read: a file cut short after its header still loads (the cutter finds the damage).
    const QString cut = writeTruncatedCopy(picture, dir.filePath("cut.jpg"), QFileInfo(picture).size() / 2);
    QVERIFY(LoadPictureInto(holder, cut, true, &dialogs));
}

void TestEngineLoader::turnedJpegReportsDisplayedSize()
{
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.exifOrientation = 6;
    const QString picture = writeTestJpeg(dir.filePath("turned.jpg"), 200, 100, options);
    Cutter cutter;
    cutter.setRows(2);
    cutter.setCols(5);
    QVERIFY(LoadPictureInto(cutter, picture, false, nullptr));
    QCOMPARE(cutter.width(), 100);
    QCOMPARE(cutter.height(), 200);
    QCOMPARE(cutter.exifOrientation(), 6);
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
    ScriptedDialogs dialogs;
    PictureHolder holder;
    QVERIFY(!LoadPictureInto(holder, path, true, &dialogs));
    QVERIFY(!holder.holdsPicture());
    QVERIFY2(dialogs.calls().isEmpty(), "only a picture too big to hold is announced by the loader");
}

void TestEngineLoader::failedLoadEmptiesTheHolder()
{
    QTemporaryDir dir;
    PictureHolder holder;
    QVERIFY(LoadPictureInto(holder, writeTestJpeg(dir.filePath("good.jpg"), 40, 30), false, nullptr));
    QVERIFY(!LoadPictureInto(holder, dir.filePath("none.jpg"), false, nullptr));
    QVERIFY(!holder.holdsPicture());
    QCOMPARE(holder.width(), 0);
    QCOMPARE(holder.path(), QString());
}

void TestEngineLoader::pipeIsNeverOpened()
{
    // A named pipe with no writer: opening it for reading would wait for ever.
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe.jpg");
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    PictureHolder holder;
    QVERIFY(!LoadPictureInto(holder, path, true, nullptr));
}

void TestEngineLoader::tooBigIsSaidOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("showTooBig");
    for (const char* kind : {"png", "turned jpeg", "progressive jpeg"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, shown").arg(kind))) << QString(kind) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, quiet").arg(kind))) << QString(kind) << false;
    }
}

void TestEngineLoader::tooBigIsSaidOnlyWhenAsked()
{
    // Pictures that would have to be held whole and would take gigabytes: refused before anything is decoded.
    QFETCH(QString, kind);
    QFETCH(bool, showTooBig);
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
    ScriptedDialogs dialogs;
    PictureHolder holder;
    QVERIFY(!LoadPictureInto(holder, path, showTooBig, &dialogs));
    QVERIFY(!holder.holdsPicture());
    if (showTooBig)
        QCOMPARE(dialogs.boxes(), QStringList({"Picture " + path + " is too big."}));
    else
        QVERIFY(dialogs.calls().isEmpty());
    QVERIFY(!LoadPictureInto(holder, path, true, nullptr)); // no dialogs: still no crash
}

void TestEngineLoader::damagedJpegLeavesNoTile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in half") << "half";
    QTest::newRow("cut after the header") << "header";
    QTest::newRow("scan data overwritten") << "overwritten";
    QTest::newRow("header claims 65500 x 65500") << "claims";
    QTest::newRow("progressive, cut in half") << "progressive half";
}

void TestEngineLoader::damagedJpegLeavesNoTile()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.progressive = damage.startsWith("progressive");
    const QString good = writeTestJpeg(dir.filePath("good.jpg"), 320, 240, options);
    const qint64 size = QFileInfo(good).size();
    const QString picture = dir.filePath("damaged.jpg");
    if (damage.endsWith("half")) {
        writeTruncatedCopy(good, picture, size / 2);
    } else if (damage == "header") {
        writeTruncatedCopy(good, picture, 700);
    } else if (damage == "overwritten") {
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        for (qint64 i = size / 3; i < size / 3 + 64; i += 2) {
            bytes[i] = '\xff';
            bytes[i + 1] = '\xd3'; // restart markers where none belong
        }
        writeBytes(picture, bytes);
    } else {
        writeJpegClaimingSize(picture, 65500, 65500);
    }
    QFile::remove(good);
    ScriptedDialogs dialogs;
    const CutResult result = cutPicture(picture, dir.path(), 2, 3, 90, &dialogs);
    QVERIFY(result.loaded);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures[0].first, -1);
    QVERIFY2(result.failures[0].second.contains("damaged.jpg"), qPrintable(result.failures[0].second));
    QCOMPARE(filesIn(dir.path()), QStringList({"damaged.jpg"}));
}

void TestEngineLoader::fileGoneBeforeCuttingIsOneFailure()
{
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("gone.jpg"), 60, 40);
    Cutter cutter;
    QVERIFY(LoadPictureInto(cutter, picture, false, nullptr));
    QFile::remove(picture);
    QList<int> cells;
    cutter.writeTiles([&](int cell) { return dir.filePath(QStringLiteral("t%1.jpg").arg(cell)); }, 80, nullptr,
                      [&](int cell, const Failure&) { cells << cell; });
    QCOMPARE(cells, QList<int>({-1}));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestEngineLoader)
#include "test_engine_loader.moc"

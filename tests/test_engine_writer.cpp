// SavePictureAsJPG and the tile files: failures carry number 5 and "Cannot save the image. GDI+ Error:<n>", a
// failed write leaves nothing behind, an existing file is replaced.

#include "engine/cutter.h"
#include "engine/jpegwriter.h"
#include "engine/pictureloader.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// Runs the writer and hands back its failure (number, description); number 0 when it wrote the file.
QPair<int, QString> save(const QImage& image, const QString& path, int quality)
{
    try {
        SavePictureAsJPG(image, path, quality);
    } catch (const Failure& f) {
        return {f.number(), f.description()};
    }
    return {0, QString()};
}

} // namespace

class TestEngineWriter : public QObject {
    Q_OBJECT

private slots:
    void writesADecodableJpeg_data();
    void writesADecodableJpeg();
    void failuresNameTheStatus_data();
    void failuresNameTheStatus();
    void qualityOutsideAByteOverflows_data();
    void qualityOutsideAByteOverflows();
    void replacesAnExistingFile();
    void longestNameStillFits();
    void writeProtectedFileIsKept();
    void missingFolderFailsEveryTile();
};

void TestEngineWriter::writesADecodableJpeg_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("gray");
    QTest::newRow("quality 85") << 85 << false;
    QTest::newRow("quality 0 (the encoder uses 1)") << 0 << false;
    QTest::newRow("quality 255 (the encoder uses 100)") << 255 << false;
    QTest::newRow("grayscale picture") << 70 << true;
}

void TestEngineWriter::writesADecodableJpeg()
{
    QFETCH(int, quality);
    QFETCH(bool, gray);
    QTemporaryDir dir;
    QImage image = colouredGrid(90, 60, 2, 3);
    if (gray)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    const QString path = dir.filePath("cell.jpg");
    QCOMPARE(save(image, path, quality).first, 0);
    const JpegFileInfo info = readJpegInfo(path);
    QVERIFY(info.valid);
    QCOMPARE(info.width, 90);
    QCOMPARE(info.height, 60);
    QCOMPARE(info.components, gray ? 1 : 3);
    QCOMPARE(filesIn(dir.path()), QStringList({"cell.jpg"}));
}

void TestEngineWriter::failuresNameTheStatus_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("emptyImage");
    QTest::addColumn<int>("status");
    QTest::newRow("folder does not exist") << "missing/cell.jpg" << false << int(WriteStatus::FileNotFound);
    QTest::newRow("folder is a file") << "afile/cell.jpg" << false << int(WriteStatus::FileNotFound);
    QTest::newRow("target is a folder") << "afolder" << false << int(WriteStatus::AccessDenied);
    QTest::newRow("empty picture") << "cell.jpg" << true << int(WriteStatus::InvalidParameter);
}

void TestEngineWriter::failuresNameTheStatus()
{
    QFETCH(QString, where);
    QFETCH(bool, emptyImage);
    QFETCH(int, status);
    QTemporaryDir dir;
    writeBytes(dir.filePath("afile"), "x");
    QVERIFY(QDir(dir.path()).mkdir("afolder"));
    const QImage image = emptyImage ? QImage() : colouredGrid(40, 30, 1, 1);
    const auto [number, description] = save(image, dir.filePath(where), 90);
    QCOMPARE(number, 5);
    QCOMPARE(description, QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(status));
    QVERIFY(QRegularExpression("^Cannot save the image\\. GDI\\+ Error:\\d+$").match(description).hasMatch());
    QCOMPARE(filesIn(dir.path()), QStringList({"afile"}));
}

void TestEngineWriter::qualityOutsideAByteOverflows_data()
{
    QTest::addColumn<int>("quality");
    QTest::newRow("256") << 256;
    QTest::newRow("-1") << -1;
    QTest::newRow("100000") << 100000;
}

void TestEngineWriter::qualityOutsideAByteOverflows()
{
    QFETCH(int, quality);
    QTemporaryDir dir;
    QCOMPARE(save(colouredGrid(20, 20, 1, 1), dir.filePath("q.jpg"), quality).first, 6);
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestEngineWriter::replacesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath("cell.jpg"), QByteArray(100000, 'x'));
    QCOMPARE(save(colouredGrid(30, 20, 1, 1), path, 90).first, 0);
    QCOMPARE(readJpegInfo(path).width, 30);
    QFileInfo info(path);
    QVERIFY(info.size() < 100000);
    QCOMPARE(filesIn(dir.path()), QStringList({"cell.jpg"}));
}

void TestEngineWriter::longestNameStillFits()
{
    // A tile name of 255 bytes, the file system's limit: its temporary name must not be longer than that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(251, 'n') + ".jpg");
    QCOMPARE(save(colouredGrid(30, 20, 1, 1), path, 90).first, 0);
    QCOMPARE(filesIn(dir.path()).size(), 1);
}

void TestEngineWriter::writeProtectedFileIsKept()
{
    if (::geteuid() == 0)
        QSKIP("the superuser may write every file");
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath("cell.jpg"), "keep me");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    const auto [number, description] = save(colouredGrid(30, 20, 1, 1), path, 90);
    QCOMPARE(number, 5);
    QCOMPARE(description, QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(WriteStatus::AccessDenied));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

void TestEngineWriter::missingFolderFailsEveryTile()
{
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("p.jpg"), 90, 60);
    const CutResult result = cutPicture(picture, dir.filePath("gone"), 2, 3);
    QVERIFY(result.loaded);
    QCOMPARE(result.failures.size(), 6);
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(result.failures[k].first, k);
        QCOMPARE(result.failures[k].second,
                 QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(WriteStatus::FileNotFound));
        QCOMPARE(result.failureNumbers[k], 5);
    }
    QCOMPARE(filesIn(dir.path()), QStringList({"p.jpg"}));
}

QTEST_GUILESS_MAIN(TestEngineWriter)
#include "test_engine_writer.moc"

// EstimateJPGQuality (halves to even, clamped to 1..100) and PadNumber.

#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "engine/picture/qualityestimator.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;
using namespace tessarine::test;

// Table-driven checks of EstimateJPGQuality, both from pixel counts with a file length and from a
// loaded picture with its file, and of PadNumber's zero padding.
class TestEngineQuality : public QObject {
    Q_OBJECT

private slots:
    void estimate_data();
    void estimate();
    void estimateFromAHeldPicture();
    void estimateOfAVanishedFileFails();
    void padNumber_data();
    void padNumber();
};

// The rows expect quality = 101 − ratio, where ratio = width × height × 3 / length, rounded half
// to even and clamped to 1..100: 950 × 1000 × 3 / 300000 = 9.5 gives 91.5, which goes to 92, while
// 10.5 gives 90.5, which goes to 90.
void TestEngineQuality::estimate_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("quality");
    QTest::newRow("ratio 10") << 1000 << 1000 << qint64(300000) << 91;
    QTest::newRow("ratio 9.5: 91.5 goes to 92") << 950 << 1000 << qint64(300000) << 92;
    QTest::newRow("ratio 10.5: 90.5 goes to 90") << 1050 << 1000 << qint64(300000) << 90;
    QTest::newRow("ratio 1") << 100 << 100 << qint64(30000) << 100;
    QTest::newRow("file larger than its pixels") << 100 << 100 << qint64(90000) << 100;
    QTest::newRow("ratio 99.5: 1.5 goes to 2") << 199 << 1000 << qint64(6000) << 2;
    QTest::newRow("ratio 100: 1") << 200 << 1000 << qint64(6000) << 1;
    QTest::newRow("ratio 100.5: 0.5 goes to 0, clamped to 1") << 201 << 1000 << qint64(6000) << 1;
    // 10000 × 10000 × 3 / 1000 gives a ratio of 300000, so the result is far below 1 before the
    // clamp.
    QTest::newRow("ratio far above 100") << 10000 << 10000 << qint64(1000) << 1;
    QTest::newRow("ratio 0.5: 100.5 goes to 100") << 1 << 1000 << qint64(6000) << 100;
    QTest::newRow("ratio 1.5: 99.5 goes to 100") << 3 << 1000 << qint64(6000) << 100;
    QTest::newRow("ratio 2.5: 98.5 goes to 98") << 5 << 1000 << qint64(6000) << 98;
    // 60000 × 60000 × 3 is 10.8 billion, too big for 32 bits; over 5e9 bytes the ratio is 2.16, so
    // 98.84 rounds to 99.
    QTest::newRow("huge picture, length beyond 32 bits") << 60000 << 60000 << qint64(5000000000LL) << 99;
}

void TestEngineQuality::estimate()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, length);
    QFETCH(int, quality);
    QCOMPARE(EstimateJPGQuality(width, height, length), quality);
}

void TestEngineQuality::estimateFromAHeldPicture()
{
    // A 1000 x 1000 JPEG padded to exactly 300,000 bytes: quality 91. Only the header and the length are read.
    QTemporaryDir dir;
    JpegFixtureOptions options;
    // The fixture is saved at 40, so the expected 91 can only come from the size and the length.
    options.quality = 40;
    const QString path = writeTestJpeg(dir.filePath("estimate.jpg"), 1000, 1000, options);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The fixture must start below 300,000 bytes so that resize grows it, with Qt filling the new
    // bytes with zeros, rather than cutting off its end.
    QVERIFY(f.size() < 300000);
    QVERIFY(f.resize(300000));
    f.close();
    PictureHolder picture1;
    QVERIFY(LoadPictureInto(picture1, path));
    QCOMPARE(EstimateJPGQuality(picture1, path), 91);
}

void TestEngineQuality::estimateOfAVanishedFileFails()
{
    QTemporaryDir dir;
    const QString path = writeTestJpeg(dir.filePath("gone.jpg"), 100, 100);
    PictureHolder picture1;
    QVERIFY(LoadPictureInto(picture1, path));
    QFile::remove(path);
    // failureOf gives an empty optional when the call throws nothing, so QVERIFY2 catches an
    // estimate that quietly succeeds on a deleted file.
    const auto failure = failureOf([&] { EstimateJPGQuality(picture1, path); });
    QVERIFY2(failure, "the estimate of a file that is gone must fail");
    QCOMPARE(failure->number(), 53);
}

void TestEngineQuality::padNumber_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("7") << qint64(7) << 4 << "0007";
    QTest::newRow("1") << qint64(1) << 4 << "0001";
    QTest::newRow("9999") << qint64(9999) << 4 << "9999";
    // A number wider than the width is kept whole, never cut: 10000 at width 4 stays "10000".
    QTest::newRow("10000") << qint64(10000) << 4 << "10000";
    QTest::newRow("12345") << qint64(12345) << 4 << "12345";
    QTest::newRow("0") << qint64(0) << 4 << "0000";
    // With width 0 no zeros are added.
    QTest::newRow("width 0") << qint64(42) << 0 << "42";
    QTest::newRow("width 6") << qint64(42) << 6 << "000042";
}

void TestEngineQuality::padNumber()
{
    QFETCH(qint64, number);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(PadNumber(number, width), text);
}

QTEST_GUILESS_MAIN(TestEngineQuality)
#include "test_engine_quality.moc"

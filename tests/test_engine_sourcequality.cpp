// SourceQuality: the quality a JPEG was saved at, read from its quantisation tables, against what ImageMagick's
// identify reports, on pictures saved by ImageMagick and by cjpeg at every quality from 10 to 100.

#include "engine/jpeg/sourcequality.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;
using namespace tessarine::test;

class TestEngineSourceQuality : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savedAtEveryQuality_data();
    void savedAtEveryQuality();
    void everyScaledTableReadsBack();
    void tablesOfAnotherEncoderReadAsTheNearestQuality();
    void noQualityWithoutAJpeg();

private:
    QTemporaryDir m_dir;
    QString m_ppm;
    QString m_pgm;
};

namespace {

bool run(const QString& program, const QStringList& arguments, const QString& outputFile = QString())
{
    QProcess p;
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

void TestEngineSourceQuality::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage picture = colouredGrid(96, 64, 3, 4);
    m_ppm = m_dir.filePath(QStringLiteral("picture.ppm"));
    m_pgm = m_dir.filePath(QStringLiteral("picture.pgm"));
    QVERIFY(picture.save(m_ppm, "PPM"));
    QVERIFY(picture.convertToFormat(QImage::Format_Grayscale8).save(m_pgm, "PGM"));
}

void TestEngineSourceQuality::savedAtEveryQuality_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<bool>("gray");
    QTest::newRow("ImageMagick, colour") << QStringLiteral("magick") << false;
    QTest::newRow("ImageMagick, grayscale") << QStringLiteral("magick") << true;
    QTest::newRow("cjpeg, colour") << QStringLiteral("cjpeg") << false;
    QTest::newRow("cjpeg, grayscale") << QStringLiteral("cjpeg") << true;
}

void TestEngineSourceQuality::savedAtEveryQuality()
{
    QFETCH(QString, encoder);
    QFETCH(bool, gray);
    if (installedImageMagick().isEmpty())
        QSKIP("ImageMagick is not installed");
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (encoder == QLatin1String("cjpeg") && cjpeg.isEmpty())
        QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
    const QString input = gray ? m_pgm : m_ppm;
    for (int quality = 10; quality <= 100; ++quality) {
        const QString jpeg = m_dir.filePath(QStringLiteral("%1-%2-%3.jpg").arg(encoder).arg(gray).arg(quality));
        if (encoder == QLatin1String("cjpeg"))
            QVERIFY(run(cjpeg, {QStringLiteral("-quality"), QString::number(quality), input}, jpeg));
        else
            QVERIFY(run(installedImageMagick(), {input, QStringLiteral("-quality"), QString::number(quality), jpeg}));
        const std::optional<int> read = SourceQuality::ofFile(jpeg);
        QVERIFY2(read.has_value(), qPrintable(jpeg));
        QCOMPARE(*read, quality);
        // Below 24 cjpeg writes tables with entries above 255 (it is not asked for -baseline), and ImageMagick
        // 6.9 then reports 92 whatever the quality: there the known quality is the measure.
        const int identified = magickJpegQuality(jpeg);
        if (encoder == QLatin1String("cjpeg") && quality < 24 && identified == 92)
            continue;
        QVERIFY2(std::abs(*read - identified) <= 1,
                 qPrintable(QStringLiteral("saved at %1: read %2, identify %3").arg(quality).arg(*read).arg(identified)));
    }
}

void TestEngineSourceQuality::everyScaledTableReadsBack()
{
    // Both the baseline tables (entries up to 255) and the extended ones (up to 32767) of every quality.
    for (const int maxValue : {255, 32767}) {
        for (int quality = 1; quality <= 100; ++quality) {
            quint16 luminance[64];
            quint16 chrominance[64];
            for (int k = 0; k < 64; ++k) {
                luminance[k] = SourceQuality::scaledEntry(k, false, quality, maxValue);
                chrominance[k] = SourceQuality::scaledEntry(k, true, quality, maxValue);
            }
            QCOMPARE(SourceQuality::ofTables(luminance, chrominance), quality);
            QCOMPARE(SourceQuality::ofTables(luminance, nullptr), quality);
        }
    }
}

void TestEngineSourceQuality::tablesOfAnotherEncoderReadAsTheNearestQuality()
{
    // Tables a little finer than quality 80's in every entry (another encoder's rounding) read as 80 or 81,
    // never far off; a flat table of 2s, as some cameras write, reads as a high quality.
    quint16 luminance[64];
    quint16 chrominance[64];
    for (int k = 0; k < 64; ++k) {
        luminance[k] = quint16(std::max(1, int(SourceQuality::scaledEntry(k, false, 80)) - 1));
        chrominance[k] = quint16(std::max(1, int(SourceQuality::scaledEntry(k, true, 80)) - 1));
    }
    const int read = SourceQuality::ofTables(luminance, chrominance);
    QVERIFY2(read >= 80 && read <= 83, qPrintable(QString::number(read)));
    quint16 flat[64];
    std::fill(std::begin(flat), std::end(flat), quint16(2));
    QVERIFY(SourceQuality::ofTables(flat, flat) >= 95);
}

void TestEngineSourceQuality::noQualityWithoutAJpeg()
{
    QVERIFY(!SourceQuality::ofFile(m_dir.filePath(QStringLiteral("missing.jpg"))).has_value());
    QVERIFY(!SourceQuality::ofFile(m_ppm).has_value());
    QVERIFY(!SourceQuality::ofFile(m_dir.path()).has_value());
    const QString cut = writeTruncatedCopy(writeTestJpeg(m_dir.filePath(QStringLiteral("whole.jpg")), 64, 64),
                                           m_dir.filePath(QStringLiteral("cut.jpg")), 12);
    QVERIFY(!SourceQuality::ofFile(cut).has_value());
    JpegFixtureOptions options;
    options.quality = 77;
    const QString q77 = writeTestJpeg(m_dir.filePath(QStringLiteral("q77.jpg")), 64, 64, options);
    QCOMPARE(SourceQuality::ofFile(q77), std::optional<int>(77));
}

QTEST_GUILESS_MAIN(TestEngineSourceQuality)
#include "test_engine_sourcequality.moc"

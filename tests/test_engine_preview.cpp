// The preview's decoding: the DCT scale chosen for the size shown, a preview of about the shown size in the
// right colours and orientation for every kind of JPEG and for other formats, cancelling, and the loader's
// thread: a new load cancels the one in progress, whose results never arrive.
#include "engine/preview/previewdecoder.h"
#include "engine/preview/previewloader.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;

// Each slot ending in _data supplies rows to the slot of the same name without the suffix, and
// QtTest runs that slot once per row, fetching the row's columns with QFETCH.
class TestEnginePreview : public QObject {
    Q_OBJECT
private slots:
    void scaleDenominator_data();
    void scaleDenominator();
    void previewOfAboutTheShownSize_data();
    void previewOfAboutTheShownSize();
    void cancelledBeforeItStarts();
    void newLoadCancelsTheOneInProgress();
    void failureArrivesWithItsReason();
};

void TestEnginePreview::scaleDenominator_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("denominator");
    // Each row expects the largest of 1, 2, 4 and 8 whose reduced picture still covers the picture
    // fitted into the area. For the camera row, 4000 x 3000 fitted into 1000 x 700 is about 933 x
    // 700; 1/4 gives 1000 x 750, but 1/8 gives only 500 x 375. No row expects more than 8, even
    // the huge one.
    QTest::newRow("huge") << QSize(30000, 20000) << QSize(1000, 700) << 8;
    QTest::newRow("camera") << QSize(4000, 3000) << QSize(1000, 700) << 4;
    QTest::newRow("twice") << QSize(1600, 1200) << QSize(800, 600) << 2;
    // 1599 / 2 is 799.5, short of the 800 needed, so no reduction is allowed.
    QTest::newRow("just under twice") << QSize(1599, 1199) << QSize(800, 600) << 1;
    QTest::newRow("smaller than shown") << QSize(600, 400) << QSize(800, 600) << 1;
    // The width decides here: fitted into 700 x 500, the strip is 700 x about 23. 1/4 gives a
    // width of 750, but 1/8 gives only 375.
    QTest::newRow("a wide strip") << QSize(3000, 100) << QSize(700, 500) << 4;
    // An empty area expects no reduction at all.
    QTest::newRow("no area yet") << QSize(3000, 2000) << QSize() << 1;
}

void TestEnginePreview::scaleDenominator()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QFETCH(int, denominator);
    QCOMPARE(PreviewDecoder::chooseScaleDenominator(picture, area), denominator);
}

void TestEnginePreview::previewOfAboutTheShownSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("denominator");
    QTest::newRow("colour, reduced by 4") << "colour" << 1 << 4;
    // Orientation 6 exchanges width and height, while 3 turns the picture half way with the sizes
    // kept.
    QTest::newRow("colour, turned 6") << "colour" << 6 << 4;
    QTest::newRow("colour, turned 3") << "colour" << 3 << 4;
    QTest::newRow("progressive") << "progressive" << 1 << 4;
    QTest::newRow("grayscale") << "grayscale" << 1 << 4;
    QTest::newRow("CMYK") << "cmyk" << 1 << 4;
    // PNG gets no DCT reduction. Its full 1200 x 960 is more than twice the shown 250 x 200, so
    // the test below expects it shrunk to 500 x 400.
    QTest::newRow("PNG") << "png" << 1 << 1;
}

// A 1200 x 960 picture of 4 x 5 coloured cells, shown in 250 x 200: decoded at 1/4 (300 x 240), which is less
// than twice the shown size, so kept as it is; every cell keeps its colour, where it is displayed.
void TestEnginePreview::previewOfAboutTheShownSize()
{
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    QFETCH(int, denominator);
    QTemporaryDir dir;
    const QImage cells = test::colouredGrid(1200, 960, 4, 5);
    QString path = dir.filePath(QStringLiteral("p.jpg"));
    test::JpegFixtureOptions options;
    options.exifOrientation = orientation;
    // The flags follow from the row's kind; "colour" sets none of them, giving a plain baseline
    // JPEG.
    options.progressive = kind == QStringLiteral("progressive");
    options.grayscale = kind == QStringLiteral("grayscale");
    options.cmyk = kind == QStringLiteral("cmyk");
    if (kind == QStringLiteral("png")) {
        path = dir.filePath(QStringLiteral("p.png"));
        QVERIFY(cells.save(path));
    } else {
        test::writeTestJpeg(path, cells, options);
    }
    // Where a point of the stored picture is displayed, as fractions of the picture's width and height.
    const bool swapped = orientation >= 5;
    // For orientation 6 the stored top-left corner (0, 0) lands at (1, 0), the displayed
    // top-right, as a quarter turn clockwise does.
    const auto displayedAt = [orientation](double x, double y) {
        if (orientation == 6)
            return QPointF(1 - y, x);
        if (orientation == 3)
            return QPointF(1 - x, 1 - y);
        return QPointF(x, y);
    };

    PreviewDecoder decoder;
    // failureOf must report nothing, which means open succeeded.
    QVERIFY(!failureOf([&] { decoder.open(path); }));
    QCOMPARE(decoder.orientation(), orientation);
    // The decoder reports the size already turned for display.
    QCOMPARE(QSize(decoder.width(), decoder.height()), swapped ? QSize(960, 1200) : QSize(1200, 960));
    QRect changed;
    // The area is given in display orientation. Every part the decoder reports is merged into
    // changed, which must end up covering the whole preview.
    QVERIFY(decoder.decode(swapped ? QSize(200, 250) : QSize(250, 200),
                           [&](const QRect& part) { changed |= part; }));
    QCOMPARE(decoder.scaleDenominator(), denominator);
    const QImage& preview = decoder.image();
    QCOMPARE(changed, preview.rect());
    if (kind == QStringLiteral("png"))
        QCOMPARE(preview.size(), swapped ? QSize(400, 500) : QSize(500, 400)); // twice the shown size
    else
        QCOMPARE(preview.size(), swapped ? QSize(240, 300) : QSize(300, 240));
    for (int i = 0; i < 20; ++i) {
        // Cells run 5 across and 4 down. For example, i = 7 is column 2, row 1, so its centre is
        // at (0.5, 0.375) of the stored picture.
        const QPointF shown = displayedAt((i % 5 + 0.5) / 5, (i / 5 + 0.5) / 4); // the cell's centre
        QColor expected = test::cellColour(i);
        // A grayscale JPEG keeps only luminance, so the expected colour is turned to the gray that
        // qGray gives.
        if (options.grayscale)
            expected = QColor(qGray(expected.rgb()), qGray(expected.rgb()), qGray(expected.rgb()));
        const QColor got =
            preview.pixelColor(int(shown.x() * preview.width()), int(shown.y() * preview.height()));
        // A tolerance of 20 absorbs JPEG loss and the blending introduced by reduction.
        QVERIFY2(test::coloursNear(got, expected, 20),
                 qPrintable(QStringLiteral("cell %1: %2 for %3").arg(i).arg(got.name(), expected.name())));
    }
}

void TestEnginePreview::cancelledBeforeItStarts()
{
    QTemporaryDir dir;
    const QString path = test::writeTestJpeg(dir.filePath(QStringLiteral("p.jpg")), 320, 200);
    // The flag is shared with the decoder by address and is set only after open, so the cancel is
    // seen when decode starts.
    std::atomic<bool> cancel{false};
    PreviewDecoder decoder(&cancel);
    QVERIFY(!failureOf([&] { decoder.open(path); }));
    cancel = true;
    int parts = 0;
    // A cancelled decode returns false and reports no part.
    QVERIFY(!decoder.decode(QSize(100, 100), [&](const QRect&) { ++parts; }));
    QVERIFY(decoder.cancelled());
    QCOMPARE(parts, 0);
}

void TestEnginePreview::newLoadCancelsTheOneInProgress()
{
    QTemporaryDir dir;
    const QString first = test::writeTestJpeg(dir.filePath(QStringLiteral("first.jpg")), 3000, 2000);
    const QString second = test::writeTestJpeg(dir.filePath(QStringLiteral("second.jpg")), 90, 60);
    PreviewLoader loader;
    QSignalSpy opened(&loader, &PreviewLoader::opened);
    QSignalSpy decoded(&loader, &PreviewLoader::decoded);
    QSignalSpy finished(&loader, &PreviewLoader::finished);
    // The second load is made at once, while the first is still in progress, and each load returns
    // its own serial.
    const int cancelled = loader.load(first, QSize(2000, 2000));
    const int serial = loader.load(second, QSize(200, 200));
    QVERIFY(loader.isLoading());
    // Only one finished signal may arrive, and it must be the second load's, with an empty reason.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), serial);
    QCOMPARE(finished.first().at(1).toString(), QString());
    QVERIFY(!loader.isLoading());
    // Each opened signal carries the serial first and the width second; none may belong to the
    // cancelled load.
    for (const QList<QVariant>& signal : opened)
        QVERIFY(signal.at(0).toInt() != cancelled);
    QCOMPARE(opened.last().at(1).toInt(), 90);
    for (const QList<QVariant>& signal : decoded)
        QCOMPARE(signal.at(0).toInt(), serial);
    QVERIFY(!decoded.isEmpty());
    // At 90 x 60, smaller than 200 x 200, the picture is decoded whole and unreduced.
    QCOMPARE(decoded.last().at(3).toSize(), QSize(90, 60));

    // A load that is cancelled says nothing more; the next one runs.
    loader.load(first, QSize(2000, 2000));
    // cancel ends the loading at once, without waiting for the thread.
    loader.cancel();
    QVERIFY(!loader.isLoading());
    const int next = loader.load(second, QSize(200, 200));
    QVERIFY(finished.wait(10000));
    // The cancelled load added no finished signal, so only the two completed loads count.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.last().at(0).toInt(), next);
}

void TestEnginePreview::failureArrivesWithItsReason()
{
    QTemporaryDir dir;
    const QString whole = test::writeTestJpeg(dir.filePath(QStringLiteral("whole.jpg")), 400, 300);
    const QString cut = test::writeTruncatedCopy(whole, dir.filePath(QStringLiteral("cut.jpg")), 2000);
    PreviewLoader loader;
    QSignalSpy opened(&loader, &PreviewLoader::opened);
    QSignalSpy finished(&loader, &PreviewLoader::finished);
    loader.load(cut, QSize(200, 200));
    QVERIFY(finished.wait(10000));
    // Its header holds: the size is known before the data runs out.
    QCOMPARE(opened.size(), 1);
    // The reason is libjpeg's own message for data that ends early.
    QCOMPARE(finished.first().at(1).toString(), QStringLiteral("Premature end of JPEG file"));
    // A missing file fails before it is opened, so no new opened signal arrives.
    loader.load(dir.filePath(QStringLiteral("gone.jpg")), QSize(200, 200));
    QVERIFY(finished.wait(10000));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(finished.last().at(1).toString(), QStringLiteral("The file does not exist or cannot be read."));
}

// QTEST_GUILESS_MAIN gives a core application whose event loop lets QSignalSpy::wait receive the
// loader's signals.
QTEST_GUILESS_MAIN(TestEnginePreview)
#include "test_engine_preview.moc"

// Every place of the engine that opens a picture: a named pipe at the picture's path is refused without being
// opened (opening it would wait for a writer), and a small JPEG whose header claims a huge progressive picture is
// refused as too big by every libjpeg decoding path (the memory cap), before anything near its size is held.

#include "engine/base/cutfailure.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/sourcequality.h"
#include "engine/lossless/losslesscutter.h"
#include "engine/picture/pictureloader.h"
#include "engine/preview/previewdecoder.h"
#include "engine/preview/previewjpeg.h"
#include "engine/reencode/reencodecutter.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/pipeguard.h"
#include "support/scripteddialogs.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <vector>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// The cause of the CutFailure a call throws; nothing when it throws none.
std::optional<CutFailure::Cause> cutFailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CutFailure& failure) {
        return failure.cause();
    }
    return std::nullopt;
}

struct Opener {
    const char* name;
    // True when the picture at the path was refused.
    std::function<bool(const QString& path)> refuses;
};

const std::vector<Opener>& openers()
{
    static const std::vector<Opener> table = {
        {"JpegDecoder::open",
         [](const QString& path) {
             JpegDecoder decoder;
             return cutFailureOf([&] { decoder.open(path); }) == CutFailure::Cause::Source;
         }},
        {"JpegDecoder::looksLikeJpeg", [](const QString& path) { return !JpegDecoder::looksLikeJpeg(path); }},
        {"JpegDecoder::checkWhole",
         [](const QString& path) {
             return cutFailureOf([&] { JpegDecoder::checkWhole(path); }) == CutFailure::Cause::Source;
         }},
        {"SourceQuality::ofFile", [](const QString& path) { return !SourceQuality::ofFile(path).has_value(); }},
        {"LoadPictureInto",
         [](const QString& path) {
             PictureHolder holder;
             ScriptedDialogs dialogs;
             return !LoadPictureInto(holder, path, true, &dialogs) && dialogs.calls().isEmpty();
         }},
        {"PreviewDecoder::open",
         [](const QString& path) {
             PreviewDecoder decoder;
             return cutFailureOf([&] { decoder.open(path); }) == CutFailure::Cause::Source;
         }},
        {"PreviewJpeg (what PreviewDecoder::decode reads)",
         [](const QString& path) {
             return cutFailureOf([&] { PreviewJpeg jpeg(path, nullptr); }) == CutFailure::Cause::Source;
         }},
        {"LosslessCutter::open",
         [](const QString& path) {
             LosslessCutter cutter;
             return failureOf([&] { cutter.open(path); }).has_value();
         }},
        {"ReencodeCutter, loaded by LoadPictureInto",
         [](const QString& path) {
             ReencodeCutter cutter;
             cutter.setRows(2);
             cutter.setCols(2);
             const bool loaded = LoadPictureInto(cutter, path, true, nullptr);
             int tilesAsked = 0;
             const bool failed = failureOf([&] {
                                     cutter.writeTiles([&](int) { return QString::number(++tilesAsked); }, 90, nullptr);
                                 }).has_value();
             return !loaded && tilesAsked == 0 && failed;
         }},
    };
    return table;
}

} // namespace

class TestEngineSources : public QObject {
    Q_OBJECT
private slots:
    void pipeIsRefusedUnopened_data();
    void pipeIsRefusedUnopened();
    void hugeProgressiveIsTooBig_data();
    void hugeProgressiveIsTooBig();
};

void TestEngineSources::pipeIsRefusedUnopened_data()
{
    QTest::addColumn<int>("opener");
    for (std::size_t i = 0; i < openers().size(); ++i)
        QTest::newRow(openers()[i].name) << int(i);
}

// The guard lets an open of the pipe through at once, so a place that opened it fails here instead of hanging.
void TestEngineSources::pipeIsRefusedUnopened()
{
    QFETCH(int, opener);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.jpg"));
    PipeGuard pipe(path);
    QVERIFY(pipe.made());
    QVERIFY(openers()[std::size_t(opener)].refuses(path));
    QVERIFY2(!pipe.wasOpened(), "the pipe was opened");
}

void TestEngineSources::hugeProgressiveIsTooBig_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("JpegDecoder, started") << "decoder";
    QTest::newRow("PreviewDecoder") << "preview";
    QTest::newRow("PreviewJpeg, started") << "preview jpeg";
    QTest::newRow("LoadPictureInto") << "loader";
    QTest::newRow("LosslessCutter::open") << "lossless";
}

// 60000 x 60000 progressive pixels would need about 7 GB of coefficients: past the cap, whichever way it is read.
void TestEngineSources::hugeProgressiveIsTooBig()
{
    QFETCH(QString, reader);
    QTemporaryDir dir;
    JpegFixtureOptions options;
    options.progressive = true;
    const QString path = writeJpegClaimingSize(dir.filePath(QStringLiteral("huge.jpg")), 60000, 60000, options);
    if (reader == QStringLiteral("decoder")) {
        JpegDecoder decoder;
        QCOMPARE(cutFailureOf([&] { decoder.open(path); decoder.start(); }), CutFailure::Cause::TooBig);
    } else if (reader == QStringLiteral("preview")) {
        PreviewDecoder decoder;
        QCOMPARE(cutFailureOf([&] { decoder.open(path); }), CutFailure::Cause::TooBig);
    } else if (reader == QStringLiteral("preview jpeg")) {
        PreviewJpeg jpeg(path, nullptr);
        QCOMPARE(cutFailureOf([&] { jpeg.start(8); }), CutFailure::Cause::TooBig);
    } else if (reader == QStringLiteral("loader")) {
        PictureHolder holder;
        ScriptedDialogs dialogs;
        QVERIFY(!LoadPictureInto(holder, path, true, &dialogs));
        QCOMPARE(dialogs.boxes(), QStringList({QStringLiteral("Picture ") + path + QStringLiteral(" is too big.")}));
    } else {
        LosslessCutter cutter;
        const std::optional<Failure> failure = failureOf([&] { cutter.open(path); });
        QVERIFY(failure);
        QCOMPARE(failure->number(), int(FailureNumber::OutOfMemory));
    }
}

QTEST_GUILESS_MAIN(TestEngineSources)
#include "test_engine_sources.moc"

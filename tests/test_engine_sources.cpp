// Every place of the engine that opens a picture: a named pipe at the picture's path is refused without being
// opened (opening it would wait for a writer), and a small JPEG whose header claims a huge progressive picture is
// refused as too big by every libjpeg decoding path (the memory cap), before anything near its size is held.
// libjpeg's fatal errors, in the calls the engine makes outside the jpeg room, come out as CutFailures that say
// what libjpeg said.

#include "engine/base/cutfailure.h"
#include "engine/jpeg/compressor.h"
#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegheader.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/jpegsource.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/jpeg/sourcequality.h"
#include "engine/lossless/losslesscutter.h"
#include "engine/picture/pictureloader.h"
#include "engine/preview/previewdecoder.h"
#include "engine/preview/previewjpeg.h"
#include "engine/reencode/reencodecutter.h"
#include "services/fileops.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/pipeguard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// The cause of the CutFailure a call throws; nothing when it throws none.
std::optional<CutFailure::Cause> cutFailureOf(const std::function<void()>& call)
{
    // Only CutFailure is caught; any other exception leaves this helper and fails the test row
    // that made the call.
    try {
        call();
    } catch (const CutFailure& failure) {
        return failure.cause();
    }
    // Reached when the call returned normally, so a comparison with a Cause is false both when
    // nothing is thrown and when another cause is.
    return std::nullopt;
}

// One way of opening a picture, with the test row's name and a predicate that is true when that
// way refused the path.
struct Opener {
    const char* name;
    // True when the picture at the path was refused.
    std::function<bool(const QString& path)> refuses;
};

const std::vector<Opener>& openers()
{
    // Built once on first use; each row's index is the test datum, so the order of rows fixes the
    // data rows and nothing else.
    static const std::vector<Opener> table = {
        {"JpegDecoder::open",
         [](const QString& path) {
             JpegDecoder decoder;
             // Only a CutFailure of cause Source counts as a refusal; a throw of any other cause,
             // or none, fails the row.
             return cutFailureOf([&] { decoder.open(path); }) == CutFailure::Cause::Source;
         }},
        {"JpegDecoder::looksLikeJpeg", [](const QString& path) { return !JpegDecoder::looksLikeJpeg(path); }},
        {"JpegDecoder::checkWhole",
         [](const QString& path) {
             return cutFailureOf([&] { JpegDecoder::checkWhole(path); }) == CutFailure::Cause::Source;
         }},
        {"SourceQuality::ofFile", [](const QString& path) { return !SourceQuality::ofFile(path).has_value(); }},
        {"LoadPicture",
         [](const QString& path) {
             PictureHolder holder;
             return cutFailureOf([&] { LoadPicture(holder, path); }) == CutFailure::Cause::Source;
         }},
        {"PreviewDecoder::open",
         [](const QString& path) {
             PreviewDecoder decoder;
             return cutFailureOf([&] { decoder.open(path); }) == CutFailure::Cause::Source;
         }},
        {"PreviewJpeg (what PreviewDecoder::decode reads)",
         [](const QString& path) {
             // The refusal must come from constructing the object; no method of it is called.
             return cutFailureOf([&] { PreviewJpeg jpeg(path, nullptr); }) == CutFailure::Cause::Source;
         }},
        {"LosslessCutter::open",
         [](const QString& path) {
             LosslessCutter cutter;
             // Here any Failure counts, whatever its kind, since the check is only that open
             // threw.
             return failureOf([&] { cutter.open(path); }).has_value();
         }},
        {"ReencodeCutter, loaded by LoadPictureInto",
         [](const QString& path) {
             ReencodeCutter cutter;
             // The 2 × 2 grid gives writeTiles something to write if the load had wrongly
             // succeeded.
             cutter.setRows(2);
             cutter.setCols(2);
             const bool loaded = LoadPictureInto(cutter, path);
             int tilesAsked = 0;
             const bool failed = failureOf([&] {
                                     // The name callback counts how many tile names are asked for;
                                     // a refused load must leave the count at zero.
                                     cutter.writeTiles([&](int) { return QString::number(++tilesAsked); }, 90, nullptr);
                                 }).has_value();
             // A refusal here needs all three: the load reports false, no tile is named and
             // writing tiles still throws.
             return !loaded && tilesAsked == 0 && failed;
         }},
    };
    return table;
}

// What a call into libjpeg threw, and the message code its object's error manager kept.
struct Thrown {
    // Empty when the call returned without a CutFailure.
    std::optional<CutFailure> failure;
    // Read from the object's error manager after the call, whether it threw or not.
    int code = 0;
};

template <class Object, class Call>
Thrown thrownBy(Object& object, Call call)
{
    Thrown thrown;
    try {
        // The call gets the raw libjpeg struct, so it can make calls in an order libjpeg rejects.
        call(object.get());
    } catch (const CutFailure& failure) {
        thrown.failure = failure;
    }
    // Read through a const reference after any throw has been caught, so the code is whatever the
    // error manager kept at the failure.
    thrown.code = std::as_const(object).errors().code;
    return thrown;
}

// A 16 x 8 grey picture written by libjpeg into `file`.
void compressGrey(jpeg_compress_struct* cinfo, std::FILE* file)
{
    // Size, components and colour space are set before SetDefaults, because libjpeg's defaults
    // depend on in_color_space.
    cinfo->image_width = 16;
    cinfo->image_height = 8;
    cinfo->input_components = 1;
    cinfo->in_color_space = JCS_GRAYSCALE;
    SetDefaults(cinfo);
    WriteToStdioFile(cinfo, file);
    StartCompress(cinfo);
    // All eight rows point at one zeroed 16-byte row, so the picture is flat black; only the
    // writing path matters here.
    unsigned char row[16] = {};
    JSAMPROW rows[8];
    for (JSAMPROW& r : rows)
        r = row;
    WriteScanlines(cinfo, rows, 8);
    FinishCompress(cinfo);
}

struct LibjpegCall {
    const char* name;
    CutFailure::Cause cause;
    int code; // libjpeg's message code; -1: any that means out of memory
    // The errno the failure must carry; 0 where no system call failed.
    int systemError;
    std::function<Thrown(const QString& folder)> call;
};

const std::vector<LibjpegCall>& libjpegCalls()
{
    // Compressor rows expect cause Tile and decompressor rows Source; the rows that break
    // libjpeg's call order expect JERR_BAD_STATE.
    static const std::vector<LibjpegCall> table = {
        {"rows written before the start", CutFailure::Cause::Tile, JERR_BAD_STATE, 0,
         [](const QString&) {
             Compressor compressor;
             unsigned char row[8] = {};
             JSAMPROW rows[1] = {row};
             return thrownBy(compressor, [&](jpeg_compress_struct* c) { WriteScanlines(c, rows, 1); });
         }},
        {"finished before the start", CutFailure::Cause::Tile, JERR_BAD_STATE, 0,
         [](const QString&) {
             Compressor compressor;
             return thrownBy(compressor, [](jpeg_compress_struct* c) { FinishCompress(c); });
         }},
        {"unknown colour space", CutFailure::Cause::Tile, JERR_BAD_J_COLORSPACE, 0,
         [](const QString&) {
             Compressor compressor;
             // 99 lies outside libjpeg's J_COLOR_SPACE values, so setting it fails with
             // JERR_BAD_J_COLORSPACE.
             return thrownBy(compressor, [](jpeg_compress_struct* c) { SetColorSpace(c, J_COLOR_SPACE(99)); });
         }},
        {"tile file open for reading only", CutFailure::Cause::Tile, JERR_FILE_WRITE, EBADF,
         [](const QString& folder) {
             const QString path = writeTestJpeg(folder + QStringLiteral("/read-only.jpg"), 8, 8);
             // The stream is opened for reading, so libjpeg's first write to it fails with EBADF,
             // reported as JERR_FILE_WRITE.
             const FileHandle file = OpenRegularStream(path);
             Compressor compressor;
             return thrownBy(compressor, [&](jpeg_compress_struct* c) { compressGrey(c, file.get()); });
         }},
        {"coefficients read before the header", CutFailure::Cause::Source, JERR_BAD_STATE, 0,
         [](const QString&) {
             Decompressor decompressor;
             return thrownBy(decompressor, [](jpeg_decompress_struct* d) { ReadCoefficients(d); });
         }},
        {"decompress started before the header", CutFailure::Cause::Source, JERR_BAD_STATE, 0,
         [](const QString&) {
             Decompressor decompressor;
             return thrownBy(decompressor, [](jpeg_decompress_struct* d) { StartDecompress(d); });
         }},
        {"coefficients past the memory cap", CutFailure::Cause::TooBig, -1, 0,
         [](const QString& folder) {
             JpegFixtureOptions options;
             options.progressive = true;
             // Only the header claims 60000 × 60000; the file itself stays small.
             const QString path = writeJpegClaimingSize(folder + QStringLiteral("/huge.jpg"), 60000, 60000, options);
             const FileHandle file = OpenRegularStream(path);
             // A 4096-byte buffer feeds libjpeg through the source attached next, before the
             // header is read.
             JpegSource source(file.get(), 4096);
             Decompressor decompressor;
             source.attachTo(decompressor.get());
             // The header must be read first; without it ReadCoefficients fails with
             // JERR_BAD_STATE, as in the row above.
             ReadJpegHeader(decompressor, path);
             return thrownBy(decompressor, [](jpeg_decompress_struct* d) {
                 // A null result means the read is not finished yet, so it is repeated until
                 // coefficients come back or the memory cap throws.
                 while (ReadCoefficients(d) == nullptr) {
                 }
             });
         }},
    };
    return table;
}

} // namespace

// Three table-driven checks: every opener refuses a named pipe, every decoding path refuses a huge
// progressive header, and every libjpeg misuse is thrown as a CutFailure.
class TestEngineSources : public QObject {
    Q_OBJECT
private slots:
    void pipeIsRefusedUnopened_data();
    void pipeIsRefusedUnopened();
    void hugeProgressiveIsTooBig_data();
    void hugeProgressiveIsTooBig();
    void libjpegFailuresAreThrown_data();
    void libjpegFailuresAreThrown();
};

void TestEngineSources::pipeIsRefusedUnopened_data()
{
    QTest::addColumn<int>("opener");
    // One data row per opener, named after it and carrying its index into openers().
    for (std::size_t i = 0; i < openers().size(); ++i)
        QTest::newRow(openers()[i].name) << int(i);
}

// The guard lets an open of the pipe through at once, so a place that opened it fails here instead of hanging.
void TestEngineSources::pipeIsRefusedUnopened()
{
    QFETCH(int, opener);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.jpg"));
    // PipeGuard makes a named pipe at the path; made() fails the row if that could not be done.
    PipeGuard pipe(path);
    QVERIFY(pipe.made());
    QVERIFY(openers()[std::size_t(opener)].refuses(path));
    // Refusing is not enough: the guard must also report that the pipe was never opened.
    QVERIFY2(!pipe.wasOpened(), "the pipe was opened");
}

void TestEngineSources::hugeProgressiveIsTooBig_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("JpegDecoder, started") << "decoder";
    QTest::newRow("PreviewDecoder") << "preview";
    QTest::newRow("PreviewJpeg, started") << "preview jpeg";
    QTest::newRow("LoadPicture") << "loader";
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
    // The reader string picks which decoding path is driven to the cap.
    if (reader == QStringLiteral("decoder")) {
        JpegDecoder decoder;
        // open and start run inside one check, so the cause must be TooBig whichever of the two
        // meets the cap.
        QCOMPARE(cutFailureOf([&] { decoder.open(path); decoder.start(); }), CutFailure::Cause::TooBig);
    } else if (reader == QStringLiteral("preview")) {
        PreviewDecoder decoder;
        QCOMPARE(cutFailureOf([&] { decoder.open(path); }), CutFailure::Cause::TooBig);
    } else if (reader == QStringLiteral("preview jpeg")) {
        PreviewJpeg jpeg(path, nullptr);
        // Constructing the reader sits outside the check, so it must not throw on this header;
        // only start is expected to meet the cap.
        QCOMPARE(cutFailureOf([&] { jpeg.start(8); }), CutFailure::Cause::TooBig);
    } else if (reader == QStringLiteral("loader")) {
        PictureHolder holder;
        // The loader is checked twice: once as a Failure for the wording the user sees, and again
        // for the cause, loading into the same holder.
        const std::optional<Failure> failure = failureOf([&] { LoadPicture(holder, path); });
        QVERIFY(failure);
        QCOMPARE(failure->description(), QStringLiteral("Picture ") + path + QStringLiteral(" is too big."));
        QCOMPARE(cutFailureOf([&] { LoadPicture(holder, path); }), CutFailure::Cause::TooBig);
    } else {
        LosslessCutter cutter;
        const std::optional<Failure> failure = failureOf([&] { cutter.open(path); });
        QVERIFY(failure);
        // The lossless cutter is judged by its failure number alone.
        QCOMPARE(failure->number(), int(FailureNumber::OutOfMemory));
    }
}

QTEST_GUILESS_MAIN(TestEngineSources)
void TestEngineSources::libjpegFailuresAreThrown_data()
{
    QTest::addColumn<int>("call");
    for (std::size_t i = 0; i < libjpegCalls().size(); ++i)
        QTest::newRow(libjpegCalls()[i].name) << int(i);
}

void TestEngineSources::libjpegFailuresAreThrown()
{
    QFETCH(int, call);
    const LibjpegCall& row = libjpegCalls()[std::size_t(call)];
    QTemporaryDir dir;
    // Each row gets a fresh temporary folder for any file it writes.
    const Thrown thrown = row.call(dir.path());
    QVERIFY(thrown.failure);
    QCOMPARE(thrown.failure->cause(), row.cause);
    // Memory failures carry number OutOfMemory; every other libjpeg failure in the table is
    // InvalidCall.
    QCOMPARE(thrown.failure->number(),
             int(row.cause == CutFailure::Cause::TooBig ? FailureNumber::OutOfMemory : FailureNumber::InvalidCall));
    // A negative code in the row accepts either of libjpeg's two out-of-memory codes.
    if (row.code >= 0)
        QCOMPARE(thrown.code, row.code);
    else
        QVERIFY(thrown.code == JERR_OUT_OF_MEMORY || thrown.code == JERR_NO_BACKING_STORE);
    // The errno is compared too, so rows with no system error must carry 0.
    QCOMPARE(thrown.failure->systemError(), row.systemError);
    // libjpeg's own message, as detail and description: the owner of the object words it for the user.
    QVERIFY(!thrown.failure->detail().isEmpty());
    QCOMPARE(thrown.failure->description(), thrown.failure->detail());
}

#include "test_engine_sources.moc"

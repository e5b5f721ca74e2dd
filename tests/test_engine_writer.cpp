// SavePictureAsJPG and the tile files: failures carry number 5 and "Cannot save the image. GDI+ Error:<n>", a
// failed write leaves nothing behind, an existing file is replaced; a picture whose tiles fail half way leaves
// none of them, and an early end of the program none of its temporary files.

#include "engine/reencode/reencodecutter.h"
#include "engine/reencode/jpegwriter.h"
#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "engine/output/tilefile.h"
#include "services/exitcleanup.h"
#include "services/pathhelpers.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A 1200 x 1200 picture cut 2 x 3: flat cells except the bottom-left ones, `noisy` pixels wide from the left,
// which are noise, so that their tiles take several hundred KB while every other tile takes a few. With 400, only
// cell 3 is noise.
QString writeHalfNoisyPicture(const QString& path, int noisy = 400)
{
    QImage image(1200, 1200, QImage::Format_RGB888);
    image.fill(QColor(90, 120, 150));
    QRandomGenerator random(7);
    for (int y = 600; y < 1200; ++y)
        for (int x = 0; x < noisy; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return writeTestJpeg(path, image);
}

// Lowers the largest file this process may write (writes past it fail with EFBIG, as on a full disk, also for
// the superuser) until destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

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
    void missingFolderFailsThePictureOnce();
    void failureHalfWayLeavesNoTile_data();
    void failureHalfWayLeavesNoTile();
    void earlyEndRemovesTemporaryFiles();
    void firstFailingTileWhateverTheHelpers_data();
    void firstFailingTileWhateverTheHelpers();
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
    QCOMPARE(entriesIn(dir.path()), QStringList({"cell.jpg"}));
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
    QCOMPARE(entriesIn(dir.path()), QStringList({"afile", "afolder"}));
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
    QVERIFY(entriesIn(dir.path()).isEmpty());
}

void TestEngineWriter::replacesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath("cell.jpg"), QByteArray(100000, 'x'));
    QCOMPARE(save(colouredGrid(30, 20, 1, 1), path, 90).first, 0);
    QCOMPARE(readJpegInfo(path).width, 30);
    QFileInfo info(path);
    QVERIFY(info.size() < 100000);
    QCOMPARE(entriesIn(dir.path()), QStringList({"cell.jpg"}));
}

void TestEngineWriter::longestNameStillFits()
{
    // A tile name of 255 bytes, the file system's limit: its temporary name must not be longer than that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(251, 'n') + ".jpg");
    QCOMPARE(save(colouredGrid(30, 20, 1, 1), path, 90).first, 0);
    QCOMPARE(entriesIn(dir.path()).size(), 1);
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

void TestEngineWriter::missingFolderFailsThePictureOnce()
{
    // One report for the first tile: the cause is the same for every tile, and the picture is written whole or
    // not at all.
    QTemporaryDir dir;
    const QString picture = writeTestJpeg(dir.filePath("p.jpg"), 90, 60);
    const CutResult result = cutPicture(picture, dir.filePath("gone"), 2, 3);
    QVERIFY(result.loaded);
    QCOMPARE(result.tileNames.size(), 1);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures[0].first, 0);
    QCOMPARE(result.failures[0].second,
             QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(WriteStatus::FileNotFound));
    QCOMPARE(result.failureNumbers[0], 5);
    QCOMPARE(entriesIn(dir.path()), QStringList({"p.jpg"}));
}

void TestEngineWriter::failureHalfWayLeavesNoTile_data()
{
    // The bottom band's first tile (cell 3) fails after the whole top band is written under temporary names: how
    // it fails works for the superuser too, whom permission bits do not stop.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("left");
    // The noisy tile outgrows the largest file the process may write, as on a full disk.
    QTest::newRow("disk full") << "file size" << 3 << int(WriteStatus::Win32Error) << QStringList({"p_0001.jpg"});
    // The bottom band's tiles go to a folder that has just been replaced by a file.
    QTest::newRow("folder replaced by a file") << "folder" << 3 << int(WriteStatus::FileNotFound)
                                               << QStringList({"p_0001.jpg"});
    // Cell 2 goes to a second folder that is emptied before the renames: cells 0 and 1 are renamed into place
    // first (the old p_0001.jpg replaced), then taken away again.
    QTest::newRow("temporary file gone before its rename") << "rename" << 2 << int(WriteStatus::FileNotFound)
                                                           << QStringList();
}

void TestEngineWriter::failureHalfWayLeavesNoTile()
{
    QFETCH(QString, how);
    QFETCH(int, cell);
    QFETCH(int, status);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    const QString picture = writeHalfNoisyPicture(dir.filePath("p.jpg"));
    QDir(dir.path()).mkdir("tiles");
    QDir(dir.path()).mkdir("other");
    const QString tiles = dir.filePath("tiles");
    const QString other = dir.filePath("other");
    writeBytes(tiles + "/p_0001.jpg", "old tile");

    ReencodeCutter cutter;
    cutter.setRows(2);
    cutter.setCols(3);
    QVERIFY(LoadPictureInto(cutter, picture));
    std::optional<FileSizeLimit> limit;
    if (how == "file size")
        limit.emplace(64 * 1024);
    QList<QPair<int, QString>> failures;
    try {
        cutter.writeTiles(
            [&](int k) {
                if (how == "folder" && k == 3) {
                    QDir(other).removeRecursively();
                    writeBytes(other, "now a file");
                }
                if (how == "rename" && k == 3) {
                    QDir(other).removeRecursively();
                    QDir(dir.path()).mkdir("other");
                }
                const bool elsewhere = (how == "folder" && k >= 3) || (how == "rename" && k == 2);
                return TileFileName(elsewhere ? other : tiles, "p", k + 1);
            },
            90, nullptr);
    } catch (const CutFailure& failure) {
        failures.append({failure.cell(), failure.description()});
    }
    limit.reset();

    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0].first, cell);
    QCOMPARE(failures[0].second, QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(status));
    QCOMPARE(entriesIn(tiles), left);
    if (!left.isEmpty()) {
        QFile old(tiles + "/p_0001.jpg");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old tile"));
    }
    if (QFileInfo(other).isDir())
        QCOMPARE(entriesIn(other), QStringList());
}

void TestEngineWriter::earlyEndRemovesTemporaryFiles()
{
    // A child process cuts one picture, then ends (through the exit clean-up, as the window's close and the stop
    // signals do) from the pulse while its second picture is half written: the first picture's tiles stay, and
    // nothing of the second one, not even a temporary file.
    QTemporaryDir dir;
    const QString first = writeTestJpeg(dir.filePath("first.jpg"), 300, 200);
    const QString second = writeTestJpeg(dir.filePath("second.jpg"), 300, 200);
    const QString out = dir.filePath("out");
    QVERIFY(QDir(dir.path()).mkdir("out"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ReencodeCutter cutter;
        cutter.setRows(2);
        cutter.setCols(3);
        int pulses = 0;
        for (const QString& picture : {first, second}) {
            if (!LoadPictureInto(cutter, picture))
                ::_exit(2);
            const bool stop = picture == second;
            try {
                cutter.writeTiles([&](int k) { return TileFileName(out, BaseNameOf(picture), k + 1); }, 90, [&] {
                    if (stop && ++pulses == 5)
                        ExitCleanup::exitNow(0);
                });
            } catch (const CutFailure&) {
                ::_exit(3);
            }
        }
        ::_exit(4);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(entriesIn(out), tileNames("first", 1, 6));
}

void TestEngineWriter::firstFailingTileWhateverTheHelpers_data()
{
    QTest::addColumn<int>("helpers");
    QTest::newRow("the calling thread alone") << 0;
    QTest::newRow("one helper") << 1;
    QTest::newRow("three helpers") << 3;
}

void TestEngineWriter::firstFailingTileWhateverTheHelpers()
{
    // Cells 3 and 4 are both noise and both outgrow the largest file the process may write, while their chunks
    // are encoded on several threads at once: the picture fails as cell 3, the first that fails in the order of
    // the cells, with the same message, and leaves nothing.
    QFETCH(int, helpers);
    QTemporaryDir dir;
    const QString picture = writeHalfNoisyPicture(dir.filePath("p.jpg"), 800);
    QVERIFY(QDir(dir.path()).mkdir("tiles"));
    const QString tiles = dir.filePath("tiles");

    ReencodeCutter cutter;
    cutter.setRows(2);
    cutter.setCols(3);
    cutter.setHelpers(helpers);
    QVERIFY(LoadPictureInto(cutter, picture));
    std::optional<FileSizeLimit> limit(std::in_place, 64 * 1024);
    QList<QPair<int, QString>> failures;
    try {
        cutter.writeTiles([&](int k) { return TileFileName(tiles, "p", k + 1); }, 90, nullptr);
    } catch (const CutFailure& failure) {
        failures.append({failure.cell(), failure.description()});
    }
    limit.reset();

    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0].first, 3);
    QCOMPARE(failures[0].second, QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(int(WriteStatus::Win32Error)));
    QCOMPARE(entriesIn(tiles), QStringList());
}

QTEST_GUILESS_MAIN(TestEngineWriter)
#include "test_engine_writer.moc"

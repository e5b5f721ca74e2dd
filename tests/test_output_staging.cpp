// Staged files and the one rename of a picture's files into place: every way of writing tiles keeps a
// write-protected tile as it is and fails the picture as a tile that cannot be written, and the staged files of
// C streams (lossless tiles, the manifest) fail as CutFailures worded with their path, leaving nothing.

#include "engine/base/cutfailure.h"
#include "engine/base/padnumber.h"
#include "engine/converter/converter.h"
#include "engine/lossless/losslesscutter.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilebatch.h"
#include "engine/output/tilestaging.h"
#include "engine/output/writestatus.h"
#include "engine/picture/pictureloader.h"
#include "engine/reencode/jpegwriter.h"
#include "engine/reencode/reencodecutter.h"
#include "support/cuttiles.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessarine;
using namespace tessarine::test;

namespace {

// How a way of writing tiles ended.
struct Outcome {
    bool failed = false;
    int number = 0;
    QString description;
    int cell = -1; // the tile named by the failure, -1 for none
};

// Writes the tiles of picture into out, 2 bands x 3 columns, named p_0000.jpg on (the converter's numbering), the
// way `way` does; SavePictureAsJPG writes p_0001.jpg alone.
Outcome writeTiles(const QString& way, const QString& picture, const QString& out)
{
    Outcome outcome;
    const auto name = [&](int cell) { return TileFileName(out, QStringLiteral("p"), cell); };
    try {
        if (way == "re-encode") {
            ReencodeCutter cutter;
            cutter.setRows(2);
            cutter.setCols(3);
            if (!LoadPictureInto(cutter, picture))
                return {true, 0, QStringLiteral("not loaded")};
            cutter.writeTiles(name, 85, nullptr);
        } else if (way == "lossless") {
            LosslessCutter cutter;
            cutter.open(picture);
            cutter.writeTiles(cutter.grid(2, 3), name, nullptr);
        } else if (way == "SavePictureAsJPG") {
            SavePictureAsJPG(colouredGrid(30, 20, 1, 1), name(1), 85);
        } else {
            Converter converter;
            converter.locateProgram();
            converter.writePolicy();
            outcome.failed = !converter.convertJob({picture, out, "p", "3", "2", 85}, nullptr, {}, 0, 1);
        }
    } catch (const CutFailure& failure) {
        outcome = {true, failure.number(), failure.description(), failure.cell()};
    } catch (const Failure& failure) {
        outcome = {true, failure.number(), failure.description()};
    }
    return outcome;
}

// Runs body as a user whom permission bits stop: the superuser runs it in a child process that has given up its
// rights (as nobody), and a failed check there fails the test.
void runAsPlainUser(const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        body();
        std::fflush(nullptr);
        ::_exit(QTest::currentTestFailed() ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

} // namespace

class TestOutputStaging : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writeProtectedTileIsKept_data();
    void writeProtectedTileIsKept();
    void stagedFileFailures_data();
    void stagedFileFailures();
    void commitPutsTheFileInPlace_data();
    void commitPutsTheFileInPlace();

private:
    QString m_magick;
};

void TestOutputStaging::initTestCase()
{
    m_magick = installedImageMagick();
}

void TestOutputStaging::writeProtectedTileIsKept_data()
{
    // Cell 1's name (p_0001.jpg) is taken by a file its owner may only read.
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("cell");          // the cell the failure names, -1: the way names none
    QTest::addColumn<bool>("described");    // the way reports a failure (the converter's job only fails)
    QTest::newRow("re-encode") << "re-encode" << 1 << true;
    QTest::newRow("lossless") << "lossless" << 1 << true;
    QTest::newRow("SavePictureAsJPG") << "SavePictureAsJPG" << -1 << true;
    QTest::newRow("converter") << "converter" << -1 << false;
}

void TestOutputStaging::writeProtectedTileIsKept()
{
    QFETCH(QString, way);
    QFETCH(int, cell);
    QFETCH(bool, described);
    if (way == "converter" && m_magick.isEmpty())
        QSKIP("ImageMagick is not installed");
    runAsPlainUser([&] {
        QTemporaryDir dir;
        const QString picture = writeTestJpeg(dir.filePath("p.jpg"), 96, 64);
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        const QString kept = writeBytes(out + "/p_0001.jpg", "keep me");
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0444) == 0);

        const Outcome outcome = writeTiles(way, picture, out);
        QVERIFY(outcome.failed);
        if (described) {
            QCOMPARE(outcome.number, 5);
            QCOMPARE(outcome.description,
                     QStringLiteral("Cannot save the image. GDI+ Error:%1").arg(WriteStatus::AccessDenied));
            QCOMPARE(outcome.cell, cell);
        }
        QCOMPARE(entriesIn(out), QStringList({"p_0001.jpg"}));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    });
}

void TestOutputStaging::stagedFileFailures_data()
{
    // Three files a.jpg, b.jpg, c.jpg are staged, one of them in a second writer adopted by the first.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("failing");  // the file named by the failure
    QTest::addColumn<int>("systemError");
    QTest::addColumn<int>("number");
    // c.jpg's folder does not exist: it cannot even be made.
    QTest::newRow("folder missing") << "open" << "gone/c.jpg" << ENOENT << int(FailureNumber::FileNotFound);
    // c.jpg's name is a folder: a.jpg and b.jpg are renamed into place first, then removed again.
    QTest::newRow("rename onto a folder") << "rename" << "c.jpg" << EISDIR << int(FailureNumber::InvalidCall);
}

void TestOutputStaging::stagedFileFailures()
{
    QFETCH(QString, how);
    QFETCH(QString, failing);
    QFETCH(int, systemError);
    QFETCH(int, number);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    if (how == "rename")
        QVERIFY(QDir().mkpath(out + "/c.jpg/inside"));
    const QString failingPath = out + '/' + failing;

    std::optional<CutFailure> failure;
    {
        StagingFolders folders;
        TileStaging first(folders);
        TileStaging second(folders);
        try {
            std::fputs("a", first.open(out + "/a.jpg"));
            std::fputs("b", second.open(out + "/b.jpg"));
            first.adopt(second);
            std::fputs("c", first.open(how == "open" ? failingPath : out + "/c.jpg"));
            first.commitAll();
        } catch (const CutFailure& f) {
            failure = f;
        }
    }
    QVERIFY(failure);
    QCOMPARE(failure->cause(), CutFailure::Cause::Tile);
    QCOMPARE(failure->systemError(), systemError);
    QCOMPARE(failure->number(), number);
    QCOMPARE(failure->description(),
             "Cannot write " + failingPath + ": " + QString::fromLocal8Bit(std::strerror(systemError)));
    QCOMPARE(entriesIn(out), how == "rename" ? QStringList({"c.jpg"}) : QStringList());
}

void TestOutputStaging::commitPutsTheFileInPlace_data()
{
    // Whatever stands at the target's name: a file there is replaced (a hard link to it keeps the old bytes), a
    // symbolic link is replaced itself (what it points to is left alone), a folder fails the commit and stays.
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("placed");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("a file") << "file" << true;
    QTest::newRow("a file with a second name") << "hard link" << true;
    QTest::newRow("a symbolic link") << "symlink" << true;
    QTest::newRow("a folder") << "folder" << false;
}

void TestOutputStaging::commitPutsTheFileInPlace()
{
    QFETCH(QString, there);
    QFETCH(bool, placed);
    QTemporaryDir dir;
    const QString staged = dir.filePath("staged.jpg");
    const QString target = dir.filePath("t.jpg");
    const QString other = dir.filePath("other.jpg");
    writeBytes(staged, "new tile");
    writeBytes(other, "old tile");
    if (there == "file")
        writeBytes(target, "old tile");
    else if (there == "hard link")
        QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()), 0);
    else if (there == "symlink")
        QVERIFY(QFile::link(other, target));
    else if (there == "folder")
        QVERIFY(QDir(dir.path()).mkdir("t.jpg"));

    TileBatch batch(TileBatch::Wording::Path);
    batch.add(0, QFile::encodeName(staged), QFile::encodeName(target));
    bool failed = false;
    try {
        batch.commit();
    } catch (const CutFailure&) {
        failed = true;
    }
    QCOMPARE(failed, !placed);
    QVERIFY(!QFileInfo::exists(staged));
    if (placed) {
        QVERIFY(!QFileInfo(target).isSymLink());
        QFile tile(target);
        QVERIFY(tile.open(QIODevice::ReadOnly));
        QCOMPARE(tile.readAll(), QByteArray("new tile"));
    } else {
        QVERIFY(QFileInfo(target).isDir());
    }
    QFile kept(other);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old tile"));
}

QTEST_GUILESS_MAIN(TestOutputStaging)
#include "test_output_staging.moc"

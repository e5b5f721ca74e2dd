// File-system helpers on a real temporary folder: existence tests that never fail, listing with wildcards,
// deleting, writing a missing file, and the attribute word.
#include "services/filedescriptor.h"
#include "services/fileops.h"
#include "support/failureof.h"
#include "support/pipeguard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessarine;

namespace {

// Root ignores permission bits, so the tests that need an unreadable or read-only file skip
// themselves when this is true.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// QVERIFY2 inside a helper only returns from the helper on failure; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("x"))
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

void makeFifo(const QString& path)
{
    // Creates a named pipe readable and writable only by the owner; the tests use it to check that
    // no helper opens or lists it.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

} // namespace

// Every test works in a fresh temporary folder made by init, creating real files, folders, links
// and pipes there.
class TestFileOps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fileExists();
    void isFolder();
    void checkFileExistsOnlyForOpenableFiles();
    void checkFileExistsNeverWaitsForAPipe();
    void checkFileExistsOfAnUnreadableFile();
    void pipesAreNeverOpened();
    void regularFiles_data();
    void regularFiles();
    void listFilesMatchesThePattern_data();
    void listFilesMatchesThePattern();
    void listFilesTrailingSeparatorGivesTheSameNames();
    void listFilesOfAnEmptyOrMissingFolder();
    void safeDeleteOfAMissingFileDoesNothing();
    void safeDeleteRemovesAReadOnlyFile();
    void writeBytesLeavesAnExistingFileUntouched();
    void writeBytesCreatesAMissingFile();
    void writeBytesFailureReachesTheCaller();
    void attributes_data();
    void attributes();
    void attributesOfAReadOnlyFile();
    void attributesOfAMissingPath();
    void desktopFolderEndsInSeparator();
    void transfersMoveEveryByteOrSayWhyNot();

private:
    // Replaced in init before each test function; the previous QTemporaryDir is destroyed then,
    // which removes the earlier test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Full path of a name inside the current temporary folder.
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestFileOps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileOps::fileExists()
{
    writeFile(path(QStringLiteral("a.jpg")));
    QVERIFY(FileExists(path(QStringLiteral("a.jpg"))));
    // FileExists is true for a folder as well as a file, and false for the empty path and for a
    // path below a regular file.
    QVERIFY(FileExists(m_dir->path()));
    QVERIFY(!FileExists(QString()));
    QVERIFY(!FileExists(path(QStringLiteral("missing.jpg"))));
    QVERIFY(!FileExists(path(QStringLiteral("a.jpg/below"))));
}

void TestFileOps::isFolder()
{
    writeFile(path(QStringLiteral("a.jpg")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(path(QStringLiteral("sub")), path(QStringLiteral("link-to-sub"))));
    QVERIFY(IsFolder(m_dir->path()));
    QVERIFY(IsFolder(path(QStringLiteral("sub"))));
    // IsFolder follows a symbolic link, so a link to a folder counts as a folder.
    QVERIFY(IsFolder(path(QStringLiteral("link-to-sub"))));
    QVERIFY(!IsFolder(path(QStringLiteral("a.jpg"))));
    QVERIFY(!IsFolder(path(QStringLiteral("missing"))));
    QVERIFY(!IsFolder(QString()));
}

void TestFileOps::checkFileExistsOnlyForOpenableFiles()
{
    writeFile(path(QStringLiteral("a.jpg")));
    writeFile(path(QStringLiteral("empty.jpg")), QByteArray());
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("link.jpg"))));
    QVERIFY(QFile::link(path(QStringLiteral("gone.jpg")), path(QStringLiteral("dangling.jpg"))));
    // CheckFileExists is true only for regular files that can be opened, an empty file and a link
    // to a file included; folders, dangling links, missing paths and the empty path give false.
    QVERIFY(CheckFileExists(path(QStringLiteral("a.jpg"))));
    QVERIFY(CheckFileExists(path(QStringLiteral("empty.jpg"))));
    QVERIFY(CheckFileExists(path(QStringLiteral("link.jpg"))));
    QVERIFY(!CheckFileExists(path(QStringLiteral("dangling.jpg"))));
    QVERIFY(!CheckFileExists(m_dir->path()));
    QVERIFY(!CheckFileExists(path(QStringLiteral("missing.jpg"))));
    QVERIFY(!CheckFileExists(QString()));
}

void TestFileOps::checkFileExistsNeverWaitsForAPipe()
{
    makeFifo(path(QStringLiteral("pipe.jpg")));
    // Would block for ever if the helper waited for a writer; a pipe is no picture file.
    QVERIFY(!CheckFileExists(path(QStringLiteral("pipe.jpg"))));
    // A pipe named like a picture is left out of the listing as well.
    QVERIFY(ListFilesInFolder(m_dir->path(), QStringLiteral("*.jpg")).isEmpty());
}

void TestFileOps::checkFileExistsOfAnUnreadableFile()
{
    if (runningAsRoot())
        QSKIP("root can open a file without read permission");
    writeFile(path(QStringLiteral("secret.jpg")));
    // Only write permission is left, so the file exists but cannot be opened for reading and
    // CheckFileExists gives false.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("secret.jpg")), QFileDevice::WriteOwner));
    QVERIFY(!CheckFileExists(path(QStringLiteral("secret.jpg"))));
}

// Opening a pipe waits for a writer, and opening a device may make it act: the helpers look at what a path
// is before they open it. The guard sees any open of the pipe (and lets it through, so nothing hangs).
void TestFileOps::pipesAreNeverOpened()
{
    // The guard makes the pipe itself; made() tells whether that worked and wasOpened() whether
    // anything opened it meanwhile.
    test::PipeGuard pipe(path(QStringLiteral("pipe.jpg")));
    QVERIFY(pipe.made());
    QVERIFY(QFile::link(path(QStringLiteral("pipe.jpg")), path(QStringLiteral("link-to-pipe.jpg"))));
    QVERIFY(!CheckFileExists(path(QStringLiteral("pipe.jpg"))));
    QVERIFY(!CheckFileExists(path(QStringLiteral("link-to-pipe.jpg"))));
    QVERIFY(ListFilesInFolder(m_dir->path(), QStringLiteral("*.*")).isEmpty());
    QFile file;
    // OpenRegularFile refuses the pipe without opening it and leaves the QFile closed.
    QVERIFY(!OpenRegularFile(file, path(QStringLiteral("pipe.jpg"))));
    QVERIFY(!file.isOpen());
    QVERIFY(!pipe.wasOpened());
}

void TestFileOps::regularFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("regular");
    QTest::newRow("file") << "a.jpg" << true;
    QTest::newRow("empty file") << "empty.jpg" << true;
    QTest::newRow("link to a file") << "link.jpg" << true;
    QTest::newRow("folder") << "sub" << false;
    QTest::newRow("pipe") << "pipe" << false;
    QTest::newRow("dangling link") << "dangling.jpg" << false;
    QTest::newRow("missing") << "missing.jpg" << false;
    // An absolute path is used as given, so the device is checked as it stands; it is not a
    // regular file.
    QTest::newRow("device") << "/dev/null" << false;
    QTest::newRow("empty path") << "" << false;
}

void TestFileOps::regularFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, regular);
    writeFile(path(QStringLiteral("a.jpg")), QByteArrayLiteral("content"));
    writeFile(path(QStringLiteral("empty.jpg")), QByteArray());
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("link.jpg"))));
    QVERIFY(QFile::link(path(QStringLiteral("gone.jpg")), path(QStringLiteral("dangling.jpg"))));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    makeFifo(path(QStringLiteral("pipe")));
    // The empty name stays empty instead of becoming the temporary folder's path, and absolute
    // names are not joined to the folder.
    const QString full = name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name : path(name);

    QCOMPARE(IsRegularFile(full), regular);
    QFile file;
    // For regular files OpenRegularFile opens and returns true; for all other rows it leaves the
    // QFile closed and returns false.
    QCOMPARE(OpenRegularFile(file, full), regular);
    QCOMPARE(file.isOpen(), regular);
    if (regular) {
        // Open for reading only, from the start, and read as usual.
        QVERIFY(!file.isWritable());
        QCOMPARE(file.readAll(), name == QLatin1String("empty.jpg") ? QByteArray() : QByteArray("content"));
    }
}

void TestFileOps::listFilesMatchesThePattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // Matching ignores case and includes hidden names; the expected lists are sorted by name, so a
    // dot-name comes first.
    QTest::newRow("extension, any case, hidden too")
        << QStringLiteral("*.jpg") << QStringList{QStringLiteral(".hidden.jpg"), QStringLiteral("a.jpg"),
                                                  QStringLiteral("b.JPG"), QStringLiteral("x[1].jpg")};
    // "*.*" also matches a name without a dot; the folder folder.jpg and the pipe pipe.jpg never
    // appear in any row.
    QTest::newRow("every name, also without a dot")
        << QStringLiteral("*.*")
        << QStringList{QStringLiteral(".hidden.jpg"), QStringLiteral("a.jpg"), QStringLiteral("b.JPG"),
                       QStringLiteral("c.png"), QStringLiteral("noext"), QStringLiteral("x[1].jpg")};
    QTest::newRow("one character") << QStringLiteral("?.jpg")
                                   << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.JPG")};
    // Square brackets are matched literally, not as a character class.
    QTest::newRow("brackets are plain characters") << QStringLiteral("x[1].jpg")
                                                   << QStringList{QStringLiteral("x[1].jpg")};
    QTest::newRow("no match") << QStringLiteral("*.gif") << QStringList();
    QTest::newRow("empty pattern") << QString() << QStringList();
}

void TestFileOps::listFilesMatchesThePattern()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    for (const char* name : {"a.jpg", "b.JPG", "c.png", "noext", ".hidden.jpg", "x[1].jpg"})
        writeFile(path(QString::fromLatin1(name)));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.jpg")));
    makeFifo(path(QStringLiteral("pipe.jpg")));
    // The folder and the pipe are created on purpose, so each row also checks that only regular
    // files are listed.
    QCOMPARE(ListFilesInFolder(m_dir->path(), pattern), expected);
}

void TestFileOps::listFilesTrailingSeparatorGivesTheSameNames()
{
    writeFile(path(QStringLiteral("a.jpg")));
    writeFile(path(QStringLiteral("b.jpg")));
    const QStringList expected{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    QCOMPARE(ListFilesInFolder(m_dir->path(), QStringLiteral("*.jpg")), expected);
    // A trailing separator on the folder path gives the same names, without any doubled separator
    // in them.
    QCOMPARE(ListFilesInFolder(m_dir->path() + QLatin1Char('/'), QStringLiteral("*.jpg")), expected);
}

void TestFileOps::listFilesOfAnEmptyOrMissingFolder()
{
    QVERIFY(ListFilesInFolder(m_dir->path(), QStringLiteral("*.*")).isEmpty());
    // A missing folder gives an empty list instead of a failure.
    QVERIFY(ListFilesInFolder(path(QStringLiteral("missing")), QStringLiteral("*.*")).isEmpty());
}

void TestFileOps::safeDeleteOfAMissingFileDoesNothing()
{
    SafeDeleteFile(path(QStringLiteral("missing.jpg")));
    // Neither a missing path nor the empty path throws.
    SafeDeleteFile(QString());
    // A folder is not a file: it stays.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    SafeDeleteFile(path(QStringLiteral("sub")));
    QVERIFY(IsFolder(path(QStringLiteral("sub"))));
}

void TestFileOps::safeDeleteRemovesAReadOnlyFile()
{
    const QString file = path(QStringLiteral("readonly.jpg"));
    writeFile(file);
    // Owner read permission only; SafeDeleteFile still removes the file.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
    SafeDeleteFile(file);
    QVERIFY(!FileExists(file));
}

void TestFileOps::writeBytesLeavesAnExistingFileUntouched()
{
    const QString file = path(QStringLiteral("convert"));
    // An empty file already exists here, so WriteBytesIfMissing must leave it at size 0.
    writeFile(file, QByteArray());
    WriteBytesIfMissing(QByteArrayLiteral("new content"), file);
    QCOMPARE(QFileInfo(file).size(), 0);
}

void TestFileOps::writeBytesCreatesAMissingFile()
{
    const QString file = path(QStringLiteral("convert"));
    // 70000 bytes with a cycle of 251, a length that does not line up with power-of-two block
    // sizes, so a block written short or out of place would fail the comparison.
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    WriteBytesIfMissing(bytes, file);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.size(), bytes.size());
    QCOMPARE(written.readAll(), bytes);
}

void TestFileOps::writeBytesFailureReachesTheCaller()
{
    writeFile(path(QStringLiteral("a.jpg")));
    const QString below = path(QStringLiteral("a.jpg/convert"));
    // A file cannot be created below a regular file; failureOf catches the thrown Failure, whose
    // description names the path.
    const auto failure = failureOf([&] { WriteBytesIfMissing(QByteArrayLiteral("x"), below); });
    QVERIFY(failure);
    QVERIFY(failure->description().contains(below));
    // A dangling link is never written through.
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("dangling"))));
    QVERIFY(failureOf([&] { WriteBytesIfMissing(QByteArrayLiteral("x"), path(QStringLiteral("dangling"))); }));
    // The write through the dangling link fails and its target is never created.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere"))));
}

void TestFileOps::attributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    // Expected values for this table: a plain file 32 and a folder 16; a leading dot adds 2, a
    // symbolic link adds 1024 to its target's value, and a pipe gives 4.
    QTest::newRow("regular file") << QStringLiteral("a.jpg") << 32;
    QTest::newRow("hidden regular file") << QStringLiteral(".a.jpg") << 34;
    QTest::newRow("folder") << QStringLiteral("folder") << 16;
    QTest::newRow("hidden folder") << QStringLiteral(".folder") << 18;
    QTest::newRow("link to a file") << QStringLiteral("link.jpg") << 32 + 1024;
    QTest::newRow("link to a folder") << QStringLiteral("link-folder") << 16 + 1024;
    QTest::newRow("pipe") << QStringLiteral("pipe") << 4;
    // The trailing separator does not change the result; the hidden folder still gives 18.
    QTest::newRow("folder with trailing separator") << QStringLiteral(".folder/") << 18;
}

void TestFileOps::attributes()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    writeFile(path(QStringLiteral("a.jpg")));
    writeFile(path(QStringLiteral(".a.jpg")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral(".folder")));
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("link.jpg"))));
    QVERIFY(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("link-folder"))));
    makeFifo(path(QStringLiteral("pipe")));
    QCOMPARE(fileAttributes(path(name)), expected);
}

void TestFileOps::attributesOfAReadOnlyFile()
{
    if (runningAsRoot())
        QSKIP("root can write every file, so no file is read-only for it");
    const QString file = path(QStringLiteral("readonly.jpg"));
    writeFile(file);
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
    // The read-only file gives 33, one more than the 32 of a writable file.
    QCOMPARE(fileAttributes(file), 33);
}

void TestFileOps::attributesOfAMissingPath()
{
    // A missing path or the empty path gives -1 instead of throwing.
    QCOMPARE(fileAttributes(path(QStringLiteral("missing"))), -1);
    QCOMPARE(fileAttributes(QString()), -1);
}

void TestFileOps::desktopFolderEndsInSeparator()
{
    // Absolute, ending in exactly one separator, so a file name can be appended directly.
    const QString desktop = GetDesktopFolder();
    QVERIFY(desktop.endsWith(QLatin1Char('/')));
    QVERIFY(!desktop.endsWith(QStringLiteral("//")));
    QVERIFY(desktop.startsWith(QLatin1Char('/')));
}

void TestFileOps::transfersMoveEveryByteOrSayWhyNot()
{
    // Every byte written and read back, at an offset; a read past the file's end, a full device and a descriptor
    // that is not open each give their errno instead of a short count.
    const QByteArray file = QFile::encodeName(path("transfer.bin"));
    // One descriptor for writing and reading back; the file is created with owner-only
    // permissions.
    const FileDescriptor fd(::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    QVERIFY(fd.isValid());
    const QByteArray bytes(100000, 'x');
    // WriteAll returns 0 once every byte is written, and an errno value otherwise.
    QCOMPARE(WriteAll(fd.get(), bytes.constData(), std::size_t(bytes.size())), 0);
    QCOMPARE(WriteAllAt(fd.get(), "abc", 3, 10), 0);
    char back[5] = {};
    // "abc" went to offsets 10 to 12, so five bytes read from offset 9 are x, abc, x.
    QCOMPARE(ReadAllAt(fd.get(), back, 5, 9), 0);
    QCOMPARE(QByteArray(back, 5), QByteArray("xabcx"));
    // Only two bytes remain from this offset; asking for five gives EIO instead of a short count.
    QCOMPARE(ReadAllAt(fd.get(), back, 5, bytes.size() - 2), EIO);
    const FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    // /dev/full may be missing, so the ENOSPC check runs only when it could be opened.
    if (full.isValid())
        QCOMPARE(WriteAll(full.get(), "abc", 3), ENOSPC);
    // A descriptor that is not open gives EBADF.
    QCOMPARE(WriteAll(-1, "abc", 3), EBADF);
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "test_fileops.moc"

// The rules of every folder walk: a real folder is reached once, whatever path leads to it; the kernel's own
// file systems are told by their type in the mount table (devtmpfs apart from tmpfs) and never reached.
#include "services/foldervisits.h"
#include "support/foldertree.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/sysmacros.h>

using namespace tessarine;

// Checks FolderVisits in two layers: the mount-table parsing and the type test work on given bytes
// and names with no disk involved, while the walk bookkeeping runs on real temporary folders and
// on /proc and /sys where they exist.
class TestFolderVisits : public QObject {
    Q_OBJECT
private slots:
    void typesFromTheMountTable();
    void virtualTypes_data();
    void virtualTypes();
    void eachRealFolderIsReachedOnce();
    void foldersAboveTheStartCountAsReached();
    void kernelFoldersAreNeverReached();
};

void TestFolderVisits::typesFromTheMountTable() {
    // Optional fields ("shared:1") stand between the options and the "-"; a mount point with a space is
    // written with an escape; broken lines are passed over.
    const QByteArray table = "22 28 0:21 / /proc rw,relatime shared:13 - proc proc rw\n"
                             "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
                             "26 24 0:24 / /dev/shm rw,relatime shared:2 master:1 - tmpfs tmpfs rw\n"
                             "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "30 28 8:17 / /media/My\\040Pictures rw - vfat /dev/sdb1 rw\n"
                             "garbage line\n"
                             "31 28 x:y / /bad rw - ext4 /dev/x rw\n";
    // typesFromMountInfo takes the table's bytes rather than reading the live table, and keys each
    // type by the dev_t built from the third field, major:minor.
    const QHash<dev_t, QByteArray> types = FolderVisits::typesFromMountInfo(table);
    // Seven lines give five entries: the garbage line has too few fields and the x:y line's device
    // numbers are not numbers, so neither adds anything.
    QCOMPARE(types.size(), 5);
    QCOMPARE(types.value(makedev(0, 21)), QByteArray("proc"));
    // devtmpfs keeps its own name rather than being read as tmpfs, so isVirtualType can tell the
    // two apart.
    QCOMPARE(types.value(makedev(0, 6)), QByteArray("devtmpfs"));
    // The two optional fields shared:2 and master:1 do not shift the type: it is still the word
    // after the dash.
    QCOMPARE(types.value(makedev(0, 24)), QByteArray("tmpfs"));
    QCOMPARE(types.value(makedev(254, 0)), QByteArray("ext4"));
    // The escaped space in the mount point stays within one field, so 8:17 still finds vfat.
    QCOMPARE(types.value(makedev(8, 17)), QByteArray("vfat"));
}

void TestFolderVisits::virtualTypes_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("isVirtual");
    // Each row is named after its type, so a failure names the type that was misjudged.
    for (const char* type : {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "debugfs", "tracefs",
                             "securityfs", "configfs", "pstore", "bpf", "mqueue", "hugetlbfs", "fusectl",
                             "efivarfs", "binfmt_misc", "autofs"})
        QTest::newRow(type) << QByteArray(type) << true;
    // Where users keep their files.
    for (const char* type : {"tmpfs", "ext4", "btrfs", "vfat", "nfs4", "fuse.sshfs", "overlay", "ramfs"})
        QTest::newRow(type) << QByteArray(type) << false;
}

void TestFolderVisits::virtualTypes() {
    QFETCH(QByteArray, type);
    QFETCH(bool, isVirtual);
    QCOMPARE(FolderVisits::isVirtualType(type), isVirtual);
}

void TestFolderVisits::eachRealFolderIsReachedOnce() {
    QTemporaryDir temp;
    const FolderTree tree(temp.path());
    const QString pics = tree.folder(QStringLiteral("pics"));
    const QString other = tree.folder(QStringLiteral("other"));
    const QString viaLink = tree.link(QStringLiteral("shortcut"), pics);
    const QString file = tree.file(QStringLiteral("a.jpg"));

    FolderVisits visits;
    // The first meeting is through the link and with a trailing slash; the plain path and the bare
    // link that follow name the same folder, so both are refused.
    QVERIFY(visits.reachFirst(viaLink + QLatin1Char('/')));
    QVERIFY(!visits.reachFirst(pics));
    QVERIFY(!visits.reachFirst(viaLink));
    QVERIFY(visits.reachFirst(other));
    // Files and paths that name nothing are no folders to enter.
    QVERIFY(!visits.reachFirst(file));
    QVERIFY(!visits.reachFirst(tree.path(QStringLiteral("missing"))));

    // Every walk starts afresh.
    FolderVisits next;
    // pics, already reached by visits, is new to next: what has been reached belongs to one
    // FolderVisits.
    QVERIFY(next.reachFirst(pics));
}

void TestFolderVisits::foldersAboveTheStartCountAsReached() {
    QTemporaryDir temp;
    const FolderTree tree(temp.path());
    const QString start = tree.folder(QStringLiteral("a/b/start"));
    const QString sibling = tree.folder(QStringLiteral("a/sibling"));
    FolderVisits visits;
    // startAt takes the start with a trailing slash and marks it and each folder above it, up to
    // /, as reached, so a link pointing upwards cannot lead the walk back through them.
    visits.startAt(start + QLatin1Char('/'));
    for (const QString& reached : {start, tree.path(QStringLiteral("a/b")), tree.path(QStringLiteral("a")),
                                   temp.path(), QStringLiteral("/")})
        QVERIFY2(!visits.reachFirst(reached), qPrintable(reached));
    // A sibling of an ancestor is not marked; only the ancestors themselves are.
    QVERIFY(visits.reachFirst(sibling));
}

void TestFolderVisits::kernelFoldersAreNeverReached() {
    QTemporaryDir temp;
    FolderVisits visits;
    for (const char* kernel : {"/proc", "/proc/self", "/sys", "/sys/kernel"}) {
        const QString folder = QString::fromLatin1(kernel);
        // Where /proc or /sys is absent the folder is skipped, so the test also passes there.
        if (!QFileInfo(folder).isDir())
            continue;
        QVERIFY2(visits.isOnVirtualFileSystem(folder), kernel);
        // Refused even at the first meeting, not because it was seen before.
        QVERIFY2(!visits.reachFirst(folder), kernel);
    }
    QVERIFY(!visits.isOnVirtualFileSystem(temp.path()));
    // The temporary folder counts as real even where it lies on tmpfs, which virtualTypes lists as
    // real, and this visits has not met it yet.
    QVERIFY(visits.reachFirst(temp.path()));
}

QTEST_MAIN(TestFolderVisits)
#include "test_foldervisits.moc"

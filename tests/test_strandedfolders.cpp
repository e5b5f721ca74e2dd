// Folders stranded by a program killed outright, on real folders: a staging or private folder whose owner's lock
// can be taken is removed with everything in it, one whose owner lives (in this very process, as with two runs
// at once) or that is just being made is left, and nothing else is touched: other names, files, links of the
// name, and what links inside a stranded folder point to.

#include "engine/converter/converter.h"
#include "engine/output/stagingfolders.h"
#include "services/folderowner.h"
#include "services/strandedfolders.h"
#include "services/temporaryfolder.h"
#include "support/cuttiles.h"
#include "support/environmentguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <sys/stat.h>
#include <utime.h>

using namespace tessarine;
using test::entriesIn;

namespace {

const QByteArray kStaging = QByteArrayLiteral(".tessarine-tiles-");

enum class Kind { OwnerGone, OwnerAlive, NoLockJustMade, NoLockLongAgo, LinkToStranded, File };

void writeFile(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("tile");
}

// A folder as a program leaves it: a tile in it and a link to a folder outside, whose file must outlive it.
void fillLikeAStagingFolder(const QString& folder, const QString& outside)
{
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/p_0001.jpg"));
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/elsewhere")));
}

// Sets a path's modification time back by `seconds`.
void ageBy(const QString& path, long seconds)
{
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    struct utimbuf times = {status.st_atime - seconds, status.st_mtime - seconds};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

} // namespace

class TestStrandedFolders : public QObject {
    Q_OBJECT

private slots:
    void judged_data();
    void judged();
    void stagingFoldersClearTheirOutputFolderOnce();
    void privateFoldersOfTheConverter();
};

void TestStrandedFolders::judged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("owner gone") << ".tessarine-tiles-Ab12Cd" << Kind::OwnerGone << true;
    QTest::newRow("owner gone while ending") << ".tessarine-tiles-Ab12Cd-ending" << Kind::OwnerGone << true;
    QTest::newRow("owner alive") << ".tessarine-tiles-Ab12Cd" << Kind::OwnerAlive << false;
    QTest::newRow("no mark, just made") << ".tessarine-tiles-Ab12Cd" << Kind::NoLockJustMade << false;
    QTest::newRow("no mark, made long ago") << ".tessarine-tiles-Ab12Cd" << Kind::NoLockLongAgo << true;
    QTest::newRow("five letters") << ".tessarine-tiles-Ab12C" << Kind::OwnerGone << false;
    QTest::newRow("another ending") << ".tessarine-tiles-Ab12Cd-old" << Kind::OwnerGone << false;
    QTest::newRow("not a letter") << ".tessarine-tiles-Ab12C-" << Kind::OwnerGone << false;
    QTest::newRow("another prefix") << ".tessarine-tilesAb12Cd" << Kind::OwnerGone << false;
    QTest::newRow("a link of the name") << ".tessarine-tiles-Ab12Cd" << Kind::LinkToStranded << false;
    QTest::newRow("a file of the name") << ".tessarine-tiles-Ab12Cd" << Kind::File << false;
}

void TestStrandedFolders::judged()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(bool, removed);
    QTemporaryDir root;
    const QString out = root.filePath(QStringLiteral("out"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/keep.jpg"));
    writeFile(out + QStringLiteral("/p_0001.jpg"));

    const QString entry = out + QLatin1Char('/') + name;
    std::optional<FolderOwner> owner(std::in_place);
    if (kind == Kind::File) {
        writeFile(entry);
    } else if (kind == Kind::LinkToStranded) {
        const QString target = root.filePath(QStringLiteral("target"));
        fillLikeAStagingFolder(target, outside);
        QCOMPARE(owner->claim(QFile::encodeName(target)), 0);
        QVERIFY(QFile::link(target, entry));
    } else {
        fillLikeAStagingFolder(entry, outside);
        if (kind == Kind::OwnerGone || kind == Kind::OwnerAlive) {
            QCOMPARE(owner->claim(QFile::encodeName(entry)), 0);
            QVERIFY(owner->isHeld());
        }
        if (kind == Kind::NoLockLongAgo)
            ageBy(entry, StrandedFolders::kGraceSeconds + 60);
    }
    if (kind != Kind::OwnerAlive)
        owner.reset();

    StrandedFolders::removeStranded(QFile::encodeName(out), kStaging);
    const QStringList expected = removed ? QStringList{QStringLiteral("p_0001.jpg")}
                                         : QStringList{name, QStringLiteral("p_0001.jpg")};
    QCOMPARE(entriesIn(out), expected);
    QCOMPARE(entriesIn(outside), QStringList{QStringLiteral("keep.jpg")});
    if (kind == Kind::LinkToStranded)
        QCOMPARE(entriesIn(root.filePath(QStringLiteral("target"))),
                 (QStringList{QStringLiteral(".owner"), QStringLiteral("elsewhere"), QStringLiteral("p_0001.jpg")}));
}

void TestStrandedFolders::stagingFoldersClearTheirOutputFolderOnce()
{
    // A run looks through an output folder when it makes its first staging folder there, and once more only
    // after lookForStrandedAgain (the window's next run).
    QTemporaryDir root;
    const QByteArray out = QFile::encodeName(root.path()) + '/';
    const auto strand = [&](const QString& name) {
        const QString folder = root.filePath(name);
        QVERIFY(QDir().mkpath(folder));
        FolderOwner gone;
        QCOMPARE(gone.claim(QFile::encodeName(folder)), 0);
    };
    StagingFolders::lookForStrandedAgain();
    strand(QStringLiteral(".tessarine-tiles-first1"));
    StagingFolders live;
    QByteArray staging;
    QCOMPARE(live.folderFor(out, staging), 0);
    const QString liveName = QFileInfo(QFile::decodeName(staging.chopped(1))).fileName();
    QVERIFY(StrandedFolders::isOwnName(QFile::encodeName(liveName), kStaging));
    QCOMPARE(entriesIn(root.path()), QStringList{liveName});
    QVERIFY(QFile::exists(QFile::decodeName(staging) + QStringLiteral(".owner")));

    strand(QStringLiteral(".tessarine-tiles-later2"));
    {
        StagingFolders second; // another picture of the same run, into the same folder
        QByteArray secondStaging;
        QCOMPARE(second.folderFor(out, secondStaging), 0);
        QCOMPARE(entriesIn(root.path()).size(), 3);
    }
    StagingFolders::lookForStrandedAgain();
    StagingFolders third;
    QByteArray thirdStaging;
    QCOMPARE(third.folderFor(out, thirdStaging), 0);
    QCOMPARE(entriesIn(root.path()).size(), 2); // the first picture's and this one's, both alive
    QVERIFY(entriesIn(root.path()).contains(liveName));

    live.removeAll();
    third.removeAll();
    QCOMPARE(entriesIn(root.path()), QStringList());
}

void TestStrandedFolders::privateFoldersOfTheConverter()
{
    // The converter's private folders in the temporary folder: a live one (this process's) stays, a stranded
    // one goes with the pixel cache it holds, and a folder of another name stays.
    QTemporaryDir temp;
    test::EnvironmentGuard tmpdir("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    Converter live;
    live.writePolicy();
    const QString stranded = temp.filePath(QStringLiteral("tessarine-converter-Zz9Yy8"));
    QVERIFY(QDir().mkpath(stranded));
    {
        FolderOwner gone;
        QCOMPARE(gone.claim(QFile::encodeName(stranded)), 0);
    }
    writeFile(stranded + QStringLiteral("/magick-0123456789abcdef"));
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("tessarine-converter-other"))));

    Converter::removeStrandedFolders();
    const QString livePrivateFolder = live.policyFolder().section(QLatin1Char('/'), -2, -2);
    QVERIFY(livePrivateFolder.startsWith(QStringLiteral("tessarine-converter-")));
    QStringList expected{livePrivateFolder, QStringLiteral("tessarine-converter-other")};
    expected.sort();
    QCOMPARE(entriesIn(temp.path()), expected);
    live.remove();
    QCOMPARE(entriesIn(temp.path()), QStringList{QStringLiteral("tessarine-converter-other")});
}

QTEST_GUILESS_MAIN(TestStrandedFolders)
#include "test_strandedfolders.moc"

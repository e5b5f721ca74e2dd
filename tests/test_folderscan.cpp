// The folder scan: the extension prompt and folder picker with their stored answers, the level-by-level
// enumeration with its filters, the files it adds, the hourglass while it works, link loops and folders that
// cannot be listed.
#include "services/settingsstore.h"
#include "joblist/folderscanner.h"
#include "joblist/joblistview.h"
#include "joblist/subdirectories.h"
#include "support/foldertree.h"
#include "support/pipeguard.h"
#include "support/scripteddialogs.h"
#include "support/valuepointer.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <dirent.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessarine;

// Checks the folder scan end to end. GetSubDirectories2016 widens a list of starting folders into
// every folder below them, level by level, and is exercised with link loops, kernel file systems,
// folders it cannot list and folders that vanish mid-walk. FolderScanner's button handler asks for
// an extension and a folder through ScriptedDialogs, walks the tree and appends matching files to
// a JobListView, storing the answers in SettingsStore and switching the ValuePointer while it
// works. Each test gets fresh objects and an empty tree from init, scripts the dialog answers,
// scans, and compares the list, stored settings, pointer history and recorded dialog calls.
class TestFolderScan : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unsafeCharacters_data();
    void unsafeCharacters();
    void foldersLevelByLevel();
    void foldersWithUnusableNamesAreSkipped();
    void linkLoopsEnd();
    void linkFanOutEnds();
    void linksElsewhereAreFollowed();
    void virtualFileSystemsAreNotEntered_data();
    void virtualFileSystemsAreNotEntered();
    void memoryFileSystemIsEntered();
    void unlistableFolderIsDropped();
    void vanishedFolderIsDropped();

    void promptsAndStoredAnswers();
    void cancellingChangesNothing_data();
    void cancellingChangesNothing();
    void filesByExtension_data();
    void filesByExtension();
    void scanningTwiceAddsTwice();
    void pipesAreNeitherOpenedNorAdded();
    void hourglassWhileScanning();

private:
    FolderScanner& scanner();
    QStringList scan(const QString& extension, const QString& folder);

    // Owns the folder that holds both the tree and the settings file, so releasing it last in
    // cleanup removes everything a test wrote.
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<FolderTree> m_tree;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<JobListView> m_list;
    std::unique_ptr<FolderScanner> m_scanner;
    // Holds the queued answers and the record of every dialog shown; init replaces it so no test
    // sees another's calls.
    ScriptedDialogs m_dialogs;
    ValuePointer m_pointer;
};

// Runs before every test; the scanner is built last because it keeps references to the list,
// dialogs, settings and pointer made above it.
void TestFolderScan::init() {
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_tree = std::make_unique<FolderTree>(m_temp->filePath(QStringLiteral("root")));
    // An empty relative path makes the root folder itself, so a test that adds nothing still has a
    // folder to scan.
    m_tree->folder(QString());
    m_settings = std::make_unique<SettingsStore>(m_temp->filePath(QStringLiteral("Veldmark.ini")));
    m_list = std::make_unique<JobListView>();
    // The list reports pointer changes through m_pointer, whose history hourglassWhileScanning
    // reads.
    m_list->setWindowPointer(&m_pointer);
    m_dialogs = ScriptedDialogs();
    m_pointer = ValuePointer();
    // Dialogs and pointer are reset just above, before the scanner binds to them by reference, so
    // it never sees a previous test's answers or history.
    m_scanner = std::make_unique<FolderScanner>(*m_list, m_dialogs, *m_settings, m_pointer);
}

// Tears down in reverse dependency order: the scanner goes before the objects it refers to, and
// the temporary folder goes last, once nothing holds its files.
void TestFolderScan::cleanup() {
    m_scanner.reset();
    m_list.reset();
    m_settings.reset();
    m_tree.reset();
    m_temp.reset();
}

// Queues exactly one extension answer and one folder answer, then clicks; the returned list is the
// whole list, so entries left from an earlier scan in the same test come back too.
QStringList TestFolderScan::scan(const QString& extension, const QString& folder) {
    m_dialogs.inputAnswers << extension;
    m_dialogs.folderAnswers << folder;
    m_scanner->PushButton4_Click();
    return m_list->entries();
}

// Rows sit on the edges of the unsafe ranges: codes 31 and 127 and the block from 128 to 159 are
// unsafe, 160 just past it is not. Non-ASCII letters and an empty name pass, while a question mark
// or a tab does not.
void TestFolderScan::unsafeCharacters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("plain") << "Holiday 2021 (copy)" << false;
    QTest::newRow("accented and CJK") << QString::fromUtf8("Été 写真") << false;
    QTest::newRow("no-break space 160") << QString(QChar(160)) << false;
    QTest::newRow("question mark") << "what?" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("code 31") << QString("a") + QChar(31) << true;
    QTest::newRow("DEL 127") << QString("a") + QChar(127) << true;
    QTest::newRow("code 128") << QString(QChar(128)) << true;
    QTest::newRow("code 159") << QString(QChar(159)) << true;
    QTest::newRow("empty") << "" << false;
}

void TestFolderScan::unsafeCharacters() {
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(HasUnsafeCharacters(name), unsafe);
}

void TestFolderScan::foldersLevelByLevel() {
    const QString r = m_tree->root() + QLatin1Char('/');
    m_tree->folder(QStringLiteral("zeta/deep/deeper"));
    m_tree->folder(QStringLiteral("alpha/inner"));
    m_tree->folder(QStringLiteral(".hidden"));
    m_tree->file(QStringLiteral("alpha/not-a-folder.jpg"));

    QStringList folders{r};
    GetSubDirectories2016(folders, true, m_dialogs);
    // The order is breadth-first: every first-level folder, sorted by name so that ".hidden" comes
    // before "alpha", comes before any second-level one. The start stays in front, each path ends
    // in a slash, hidden folders are included and files never appear.
    QCOMPARE(folders, (QStringList{r, r + ".hidden/", r + "alpha/", r + "zeta/", r + "alpha/inner/",
                                   r + "zeta/deep/", r + "zeta/deep/deeper/"}));

    // Without recursion only the first level.
    QStringList shallow{r};
    GetSubDirectories2016(shallow, false, m_dialogs);
    QCOMPARE(shallow, (QStringList{r, r + ".hidden/", r + "alpha/", r + "zeta/"}));
    // The walk shows no dialog, with or without recursion.
    QVERIFY(m_dialogs.calls().isEmpty());
}

void TestFolderScan::foldersWithUnusableNamesAreSkipped() {
    const QString r = m_tree->root() + QLatin1Char('/');
    // These three folders have a control code, a question mark and code 0x85 in their names;
    // everything beneath them is out of reach as well.
    m_tree->file(QString("bad") + QChar(1) + "name/below/x.jpg");
    m_tree->file(QStringLiteral("ask?/y.jpg"));
    m_tree->file(QString("c1") + QChar(0x85) + "/z.jpg");
    m_tree->file(QString::fromUtf8("Été/ok.jpg"));
    // A name whose bytes are no UTF-8 cannot be held as a text.
    const QByteArray raw = QFile::encodeName(r) + QByteArray("\xff\xfe");
    QCOMPARE(::mkdir(raw.constData(), 0755), 0);

    QStringList folders{r};
    GetSubDirectories2016(folders, true, m_dialogs);
    // Only the root and the accented folder remain; the scan below confirms that ok.jpg is the
    // single file added.
    QCOMPARE(folders, (QStringList{r, r + QString::fromUtf8("Été/")}));
    QCOMPARE(scan(QStringLiteral("jpg"), m_tree->root()), QStringList{r + QString::fromUtf8("Été/ok.jpg")});
    ::rmdir(raw.constData()); // the temporary folder's own clean-up cannot name it
}

void TestFolderScan::linkLoopsEnd() {
    const QString r = m_tree->root() + QLatin1Char('/');
    m_tree->file(QStringLiteral("top.jpg"));
    m_tree->file(QStringLiteral("a/inner.jpg"));
    // Four ways back into the walk: an absolute link to the root, a link to its own folder, a
    // relative link two levels up, and a link to the folder that holds the root.
    m_tree->link(QStringLiteral("a/back-to-root"), m_tree->root());
    m_tree->link(QStringLiteral("a/itself"), QStringLiteral("."));
    m_tree->link(QStringLiteral("a/b/up-two"), QStringLiteral("../.."));
    m_tree->link(QStringLiteral("above"), m_temp->path());

    QStringList folders{r};
    GetSubDirectories2016(folders, true, m_dialogs);
    // None of the links adds a folder, since each resolves to the root or to a folder above it.
    QCOMPARE(folders, (QStringList{r, r + "a/", r + "a/b/"}));
    QCOMPARE(scan(QStringLiteral("jpg"), m_tree->root()), (QStringList{r + "top.jpg", r + "a/inner.jpg"}));

    // Starting inside the loop: every folder on the starting path counts as above, so "a" (which holds
    // the link) is not entered again through it.
    QStringList viaLink{r + "a/back-to-root/"};
    GetSubDirectories2016(viaLink, true, m_dialogs);
    QCOMPARE(viaLink, QStringList{r + "a/back-to-root/"});
}

// Two links in every folder to the next one: 2^30 paths through 31 real folders. Each real folder is entered
// once, by the first path that reaches it in level order, so the walk ends and every file is added once.
void TestFolderScan::linkFanOutEnds() {
    // The returned walk is the expected folder list in level order, and its first entry is the
    // starting folder.
    const QStringList walk = m_tree->linkFanOut(QStringLiteral("real"), 30);
    QStringList folders{walk.first()};
    GetSubDirectories2016(folders, true, m_dialogs);
    // The list must match the walk exactly, so each real folder is listed once, under the path
    // that reached it first.
    QCOMPARE(folders, walk);
    QCOMPARE(scan(QStringLiteral("jpg"), m_tree->path(QStringLiteral("real/f00"))),
             FolderTree::linkFanOutFiles(walk));
    // No message box appears, even though the number of paths is huge.
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestFolderScan::linksElsewhereAreFollowed() {
    const QString r = m_tree->root() + QLatin1Char('/');
    m_tree->file(QStringLiteral("pics/p.jpg"));
    m_tree->file(QStringLiteral("outside/o.jpg"));
    m_tree->link(QStringLiteral("pics/away"), m_tree->path(QStringLiteral("outside")));
    // A folder that two paths reach is listed once, by the path met first: "pics" before "shortcut".
    m_tree->link(QStringLiteral("shortcut"), m_tree->path(QStringLiteral("pics")));
    // From "pics", the link "away" leads outside the start and is followed; its file is listed
    // under the link's path, not under "outside".
    QCOMPARE(scan(QStringLiteral("jpg"), m_tree->path(QStringLiteral("pics"))),
             (QStringList{r + "pics/p.jpg", r + "pics/away/o.jpg"}));
    m_list->clearEntries();
    // From the root, "outside" is reached by its real path before "pics/away" is met, so its file
    // appears once, under that path, and "shortcut" adds nothing.
    QCOMPARE(scan(QStringLiteral("jpg"), m_tree->root()),
             (QStringList{r + "outside/o.jpg", r + "pics/p.jpg"}));
}

void TestFolderScan::virtualFileSystemsAreNotEntered_data() {
    QTest::addColumn<QString>("kernelFolder");
    QTest::newRow("proc") << "/proc";
    QTest::newRow("sysfs") << "/sys";
}

// The kernel's own file systems are not entered, neither as the chosen folder nor through a link.
void TestFolderScan::virtualFileSystemsAreNotEntered() {
    QFETCH(QString, kernelFolder);
    // The folder may not exist here, for example in a container, and then the row is skipped
    // rather than failed.
    if (!QFileInfo(kernelFolder).isDir())
        QSKIP("this system has no such folder");
    const QString r = m_tree->root() + QLatin1Char('/');
    m_tree->file(QStringLiteral("pics/p.jpg"));
    m_tree->link(QStringLiteral("pics/kernel"), kernelFolder);
    QStringList folders{r};
    GetSubDirectories2016(folders, true, m_dialogs);
    // The link into the kernel folder is dropped, while "pics" beside it is kept.
    QCOMPARE(folders, (QStringList{r, r + "pics/"}));

    QStringList chosen{kernelFolder + QLatin1Char('/')};
    GetSubDirectories2016(chosen, true, m_dialogs);
    // When the kernel folder is the chosen start, it stays in the list, but nothing below it is
    // added.
    QCOMPARE(chosen, QStringList{kernelFolder + QLatin1Char('/')});
    QVERIFY(m_dialogs.calls().isEmpty());
}

// tmpfs shares its statfs number with devtmpfs, but it is where many keep their files: it is entered.
void TestFolderScan::memoryFileSystemIsEntered() {
    const QString shared = QStringLiteral("/dev/shm");
    if (!QFileInfo(shared).isDir() || !QFileInfo(shared).isWritable())
        QSKIP("no writable /dev/shm here");
    // The six X's become a unique name, and the folder is removed when this scope ends.
    QTemporaryDir temp(shared + QStringLiteral("/tessarine-XXXXXX"));
    QVERIFY(temp.isValid());
    const QString r = temp.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(r + QStringLiteral("a/b")));
    QStringList folders{r};
    GetSubDirectories2016(folders, true, m_dialogs);
    // All three levels appear, so the memory file system is walked like any disk.
    QCOMPARE(folders, (QStringList{r, r + "a/", r + "a/b/"}));
}

// Drops the file-system privileges of root for this thread, so that folder permissions hold for it too.
class FileSystemUser {
public:
    // Only root changes anything, because for any other user the folder permissions already apply.
    FileSystemUser() {
        if (::geteuid() != 0)
            return;
        // Remembers the change so that the destructor undoes only what the constructor did.
        m_dropped = true;
        ::setfsuid(65534);
    }
    ~FileSystemUser() {
        // Gives the thread root's file-system id back when the scope ends, before the test
        // restores permissions and its clean-up deletes the tree.
        if (m_dropped)
            ::setfsuid(0);
    }

private:
    bool m_dropped = false;
};

void TestFolderScan::unlistableFolderIsDropped() {
    const QString r = m_tree->root() + QLatin1Char('/');
    m_tree->file(QStringLiteral("a.jpg"));
    m_tree->file(QStringLiteral("locked/b.jpg"));
    m_tree->file(QStringLiteral("locked/inner/c.jpg"));
    m_tree->file(QStringLiteral("open/d.jpg"));
    // The lowered file-system user must still be able to pass through the temporary folder to
    // reach the tree.
    QCOMPARE(::chmod(QFile::encodeName(m_temp->path()).constData(), 0755), 0);
    // Mode 0 means no user can list the folder, so the walk must fail on it.
    QCOMPARE(::chmod(QFile::encodeName(m_tree->path(QStringLiteral("locked"))).constData(), 0), 0);

    QStringList folders{r};
    {
        FileSystemUser user;
        const QByteArray locked = QFile::encodeName(m_tree->path(QStringLiteral("locked")));
        // Two probes check that the permissions really hold here: "locked" must fail to open and
        // the root must open.
        std::unique_ptr<DIR, int (*)(DIR*)> lockedProbe(::opendir(locked.constData()), &::closedir);
        std::unique_ptr<DIR, int (*)(DIR*)> openProbe(::opendir(QFile::encodeName(r).constData()),
                                                      &::closedir);
        if (lockedProbe || !openProbe) {
            ::chmod(locked.constData(), 0755);
            QSKIP("the folder permissions cannot be made to hold for this user here (root keeping its "
                  "file-system "
                  "privileges, or a temporary folder that an unprivileged user cannot reach)");
        }
        // Walks while the file-system id is lowered; the scope ends right after, giving root's id
        // back.
        GetSubDirectories2016(folders, true, m_dialogs);
    }
    ::chmod(QFile::encodeName(m_tree->path(QStringLiteral("locked"))).constData(), 0755);
    // "locked" is dropped together with "inner" below it, and no dialog reports the failure.
    QCOMPARE(folders, (QStringList{r, r + "open/"}));
    QVERIFY(m_dialogs.calls().isEmpty());
}

void TestFolderScan::vanishedFolderIsDropped() {
    const QString r = m_tree->root() + QLatin1Char('/');
    m_tree->folder(QStringLiteral("kept/sub"));
    m_tree->file(QStringLiteral("doomed/x.jpg"));
    m_tree->file(QStringLiteral("a-file.jpg"));
    // The folder goes away while the walk yields to the event loop, after it was found to be a folder.
    QTimer::singleShot(0, this, [&] { QDir(m_tree->path(QStringLiteral("doomed"))).removeRecursively(); });
    // The start list mixes a folder about to vanish, a path that was never made, the root, and a
    // file written as a folder.
    QStringList folders{r + "doomed/", r + "never-was/", r, r + "a-file.jpg/"};
    GetSubDirectories2016(folders, true, m_dialogs);
    // The vanished folder leaves the list; paths that are no folders are passed over and stay.
    QCOMPARE(folders, (QStringList{r + "never-was/", r, r + "a-file.jpg/", r + "kept/", r + "kept/sub/"}));
    // The vanished folder is dropped without any message.
    QVERIFY(m_dialogs.calls().isEmpty());
}

void TestFolderScan::promptsAndStoredAnswers() {
    m_tree->file(QStringLiteral("a.jpg"));
    scan(QStringLiteral("jpg"), m_tree->root());
    // Exactly two dialogs appear, in order: the extension prompt and then the folder picker.
    QCOMPARE(m_dialogs.calls().size(), 2);
    const ScriptedDialogs::Call input = m_dialogs.calls().at(0);
    QCOMPARE(input.kind, ScriptedDialogs::Kind::InputBox);
    QCOMPARE(input.text,
             QStringLiteral("Enter file extension to load:\r\r"
                            "(* for all files, txt for all txt files, doc for all doc files, etc.)"));
    QCOMPARE(input.title, m_dialogs.applicationTitle());
    // With nothing stored yet, the prompt offers "jpg" as its default.
    QCOMPARE(input.extra, QStringLiteral("jpg"));
    const ScriptedDialogs::Call browse = m_dialogs.calls().at(1);
    QCOMPARE(browse.kind, ScriptedDialogs::Kind::BrowseForFolder);
    QCOMPARE(browse.text, QStringLiteral("Please select folder:"));
    // With no stored folder, the picker opens with no default.
    QCOMPARE(browse.extra, QString());

    QCOMPARE(m_settings->readSetting(SettingKey::Extension, ""), QStringLiteral("jpg"));
    QCOMPARE(m_settings->readSetting(SettingKey::LastFolder, ""), m_tree->root());
    // The scanner's own last folder matches the stored one.
    QCOMPARE(m_scanner->lastFolder(), m_tree->root());

    // The next click offers the stored answers; the answer is stored as typed.
    m_dialogs.clear();
    scan(QStringLiteral(" JPG "), m_tree->path(QStringLiteral("a.jpg")));
    // On the second click both dialogs offer the answers stored by the first click.
    QCOMPARE(m_dialogs.calls().at(0).extra, QStringLiteral("jpg"));
    QCOMPARE(m_dialogs.calls().at(1).extra, m_tree->root());
    // The extension is stored as typed, with its spaces and capitals kept.
    QCOMPARE(m_settings->readSetting(SettingKey::Extension, ""), QStringLiteral(" JPG "));
}

void TestFolderScan::cancellingChangesNothing_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("folderChosen");
    QTest::addColumn<QString>("storedExtension");
    // A null answer stands for Cancel at the extension prompt, so the stored "tif" stays. In the
    // second row no folder answer is queued, so the picker is cancelled, yet "png" is already
    // stored by then.
    QTest::newRow("extension prompt cancelled") << QString() << false << "tif";
    QTest::newRow("folder picker cancelled") << "png" << false << "png";
}

void TestFolderScan::cancellingChangesNothing() {
    QFETCH(QString, extension);
    QFETCH(bool, folderChosen);
    QFETCH(QString, storedExtension);
    m_tree->file(QStringLiteral("a.png"));
    m_settings->writeSetting(SettingKey::Extension, QStringLiteral("tif"));
    m_settings->writeSetting(SettingKey::LastFolder, QStringLiteral("/somewhere"));
    m_list->appendEntry(QStringLiteral("/kept.jpg"));
    m_dialogs.inputAnswers << extension;
    if (folderChosen)
        m_dialogs.folderAnswers << m_tree->root();
    m_scanner->PushButton4_Click();
    // The list, the stored folder and the pointer are all untouched, and no message box explains
    // the cancel.
    QCOMPARE(m_list->entries(), QStringList{"/kept.jpg"});
    QCOMPARE(m_settings->readSetting(SettingKey::Extension, ""), storedExtension);
    QCOMPARE(m_settings->readSetting(SettingKey::LastFolder, ""), QStringLiteral("/somewhere"));
    QVERIFY(m_pointer.history.isEmpty());
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestFolderScan::filesByExtension_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("expected");
    // Root files come first in name order, where capitals sort before lower case. Matching ignores
    // case, names starting with "~" and hidden files are left out, and the hidden folder ".shown"
    // is still entered.
    QTest::newRow("jpg") << "jpg" << QStringList{"UPPER.JPG",  "a.jpg",      ".shown/g.jpg",
                                                 "sub1/d.jpg", "sub2/e.jpg", "sub1/deep/f.jpg"};
    QTest::newRow("every file") << "*"
                                << QStringList{"UPPER.JPG",  "a.jpg",       "notes.txt",  ".shown/g.jpg",
                                               "sub1/d.jpg", "sub1/readme", "sub2/e.jpg", "sub1/deep/f.jpg"};
    QTest::newRow("txt") << "txt" << QStringList{"notes.txt"};
    QTest::newRow("nothing matches") << "tiff" << QStringList();
}

void TestFolderScan::filesByExtension() {
    QFETCH(QString, extension);
    QFETCH(QStringList, expected);
    for (const char* name :
         {"a.jpg", "UPPER.JPG", "~temp.jpg", ".hidden.jpg", "notes.txt", "sub1/d.jpg", "sub1/readme",
          "sub1/deep/f.jpg", "sub2/e.jpg", "sub2/~lock.jpg", ".shown/g.jpg", ".shown/.x.jpg"})
        m_tree->file(QString::fromLatin1(name));
    m_tree->folder(QStringLiteral("empty"));
    // Hidden files are left out, except that a file that is also a link is no plain hidden file.
    m_tree->link(QStringLiteral(".linked.jpg"), m_tree->path(QStringLiteral("a.jpg")));
    if (extension == QLatin1String("jpg") || extension == QLatin1String("*"))
        expected.insert(0, QStringLiteral(".linked.jpg"));

    QStringList full;
    for (const QString& e : expected)
        full << m_tree->path(e);
    QCOMPARE(scan(extension, m_tree->root()), full);
    QVERIFY(m_dialogs.boxes().isEmpty());
}

void TestFolderScan::scanningTwiceAddsTwice() {
    m_tree->file(QStringLiteral("a.jpg"));
    scan(QStringLiteral("jpg"), m_tree->root());
    // A second scan appends the same file again; entries already in the list are not checked.
    QCOMPARE(scan(QStringLiteral("jpg"), m_tree->root()),
             (QStringList{m_tree->path("a.jpg"), m_tree->path("a.jpg")}));
}

// A pipe (or device) named like a picture is looked at, never opened: opening waits for a writer or makes a
// device act. The guard lets an open through, so the scan ends either way.
void TestFolderScan::pipesAreNeitherOpenedNorAdded() {
    // The helper returns the full path of the file it creates.
    const QString a = m_tree->file(QStringLiteral("sub/a.jpg"));
    test::PipeGuard pipe(m_tree->path(QStringLiteral("sub/pipe.jpg")));
    QVERIFY(pipe.made());
    // Even with "*", the pipe is not added: only the regular file counts.
    QCOMPARE(scan(QStringLiteral("*"), m_tree->root()), QStringList{a});
    QVERIFY(!pipe.wasOpened());
}

void TestFolderScan::hourglassWhileScanning() {
    m_tree->file(QStringLiteral("sub/a.jpg"));
    m_list->appendEntry(QStringLiteral("/listed.jpg"));
    // Stays -1 only if the timer never fired during the scan.
    int pointerDuringScan = -1;
    // Runs at the scan's first yield to the event loop: the list's removing actions must do nothing then.
    QTimer::singleShot(0, this, [&] {
        pointerDuringScan = m_pointer.mousePointer();
        // Delete and clear are tried while the scan is running.
        m_list->selectPosition(1);
        m_list->ListView1_KeyDown(Qt::Key_Delete);
        m_list->clearEntries();
    });
    scan(QStringLiteral("jpg"), m_tree->root());
    // The pointer was busy at the moment the timer ran inside the scan.
    QCOMPARE(pointerDuringScan, int(BusyPointer));
    // Busy was set once and the default pointer set back once.
    QCOMPARE(m_pointer.history, (QList<int>{BusyPointer, DefaultPointer}));
    // The earlier entry survived, so both removing actions did nothing during the scan.
    QCOMPARE(m_list->entries(), (QStringList{"/listed.jpg", m_tree->path("sub/a.jpg")}));
}

// Builds the application and runs every private slot, with init before each and cleanup after.
QTEST_MAIN(TestFolderScan)
#include "test_folderscan.moc"

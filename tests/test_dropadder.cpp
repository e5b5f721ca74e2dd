// Drops from a file manager: files as dropped, folders as all their files breadth-first, in drop order, both
// through the adder and through the list's own drop events.
#include "joblist/dropadder.h"
#include "joblist/joblistview.h"
#include "support/dragdrop.h"
#include "support/foldertree.h"
#include "support/pipeguard.h"
#include "support/scripteddialogs.h"
#include "support/valuepointer.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace tessarine;

class TestDropAdder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void droppedItemsInOrder();
    void folderGivesEveryExtensionBreadthFirst();
    void sameFileTwiceAndListedFile();
    void folderOfLinkFanOutAndLoops();
    void pipesInADroppedFolderAreNotOpened();
    void dropOntoTheList();
    void plainTextIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<FolderTree> m_tree;
    std::unique_ptr<JobListView> m_list;
    ScriptedDialogs m_dialogs;
};

void TestDropAdder::init() {
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_tree = std::make_unique<FolderTree>(m_temp->path());
    m_list = std::make_unique<JobListView>();
    m_dialogs = ScriptedDialogs();
}

void TestDropAdder::cleanup() {
    m_list.reset();
    m_tree.reset();
    m_temp.reset();
}

void TestDropAdder::droppedItemsInOrder() {
    const QString loose = m_tree->file(QStringLiteral("loose.txt"));
    const QString second = m_tree->file(QStringLiteral("second.jpg"));
    m_tree->file(QStringLiteral("one/b.png"));
    m_tree->file(QStringLiteral("two/a.jpg"));
    const QString missing = m_tree->path(QStringLiteral("no such file.jpg"));

    DropAdder adder(*m_list, m_dialogs);
    // The drop is taken as the file manager lists it: a folder path may end in a separator, a file path is
    // kept as it came.
    adder.ListView1_OLEDragDrop({loose, m_tree->path(QStringLiteral("two")) + QLatin1Char('/'),
                                 m_tree->path(QStringLiteral("one")), missing, second});
    QCOMPARE(m_list->entries(),
             (QStringList{loose, m_tree->path("two/a.jpg"), m_tree->path("one/b.png"), missing, second}));
    QVERIFY(m_dialogs.calls().isEmpty());
}

void TestDropAdder::folderGivesEveryExtensionBreadthFirst() {
    for (const char* name :
         {"top.jpg", "raw", "~lock.doc", ".hidden.jpg", "z/deep/d.gif", "z/c.bmp", "a/b.txt", ".cfg/e.jpg"})
        m_tree->file(QString::fromLatin1(name));
    DropAdder adder(*m_list, m_dialogs);
    adder.ListView1_OLEDragDrop({m_tree->root()});
    QStringList expected;
    for (const char* name : {"raw", "top.jpg", ".cfg/e.jpg", "a/b.txt", "z/c.bmp", "z/deep/d.gif"})
        expected << m_tree->path(QString::fromLatin1(name));
    QCOMPARE(m_list->entries(), expected);
}

void TestDropAdder::sameFileTwiceAndListedFile() {
    const QString a = m_tree->file(QStringLiteral("a.jpg"));
    m_list->appendEntry(a);
    DropAdder adder(*m_list, m_dialogs);
    adder.ListView1_OLEDragDrop({a, a});
    QCOMPARE(m_list->entries(), (QStringList{a, a, a}));
}

// A dropped folder whose every sub-folder links twice to the next (2^30 paths through 31 real folders), with
// a loop back to the top at the bottom and a link into /proc: every real folder is entered once, by the first
// path in level order, and the kernel's folders not at all, so the drop ends and each file is added once; the
// folder that the "b" links also reach is not listed again.
void TestDropAdder::folderOfLinkFanOutAndLoops() {
    const QStringList walk = m_tree->linkFanOut(QStringLiteral("real"), 30);
    m_tree->link(QStringLiteral("real/f30/top"), QStringLiteral("../f00"));
    m_tree->link(QStringLiteral("real/f30/itself"), QStringLiteral("."));
    m_tree->link(QStringLiteral("real/f00/kernel"), QStringLiteral("/proc"));
    DropAdder adder(*m_list, m_dialogs);
    adder.ListView1_OLEDragDrop({m_tree->path(QStringLiteral("real/f00"))});
    QCOMPARE(m_list->entries(), FolderTree::linkFanOutFiles(walk));
    QVERIFY(m_dialogs.calls().isEmpty());
}

void TestDropAdder::pipesInADroppedFolderAreNotOpened() {
    const QString a = m_tree->file(QStringLiteral("dropped/a.jpg"));
    test::PipeGuard pipe(m_tree->path(QStringLiteral("dropped/fifo")));
    QVERIFY(pipe.made());
    DropAdder adder(*m_list, m_dialogs);
    adder.ListView1_OLEDragDrop({m_tree->path(QStringLiteral("dropped"))});
    QCOMPARE(m_list->entries(), QStringList{a});
    QVERIFY(!pipe.wasOpened());
}

void TestDropAdder::dropOntoTheList() {
    const QString file = m_tree->file(QStringLiteral("x/1.jpg"));
    m_tree->file(QStringLiteral("y/2.jpg"));
    m_tree->file(QStringLiteral("y/sub/3.jpg"));
    DropAdder adder(*m_list, m_dialogs);
    ValuePointer pointer;
    m_list->setWindowPointer(&pointer);
    QObject::connect(m_list.get(), &JobListView::pathsDropped, &adder, &DropAdder::ListView1_OLEDragDrop);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_tree->path(QStringLiteral("y"))), QUrl::fromLocalFile(file)});
    const test::DragOutcome outcome = test::dragAndDrop(m_list->viewport(), data, QPoint(5, 5));
    QVERIFY(outcome.entered);
    QVERIFY(outcome.dropped);
    QTRY_COMPARE(m_list->entryCount(), 3);
    QCOMPARE(m_list->entries(), (QStringList{m_tree->path("y/2.jpg"), m_tree->path("y/sub/3.jpg"), file}));
    // A drop neither asks for an extension nor shows the hourglass.
    QVERIFY(pointer.history.isEmpty());
    QVERIFY(m_dialogs.calls().isEmpty());
}

void TestDropAdder::plainTextIsRefused() {
    DropAdder adder(*m_list, m_dialogs);
    QObject::connect(m_list.get(), &JobListView::pathsDropped, &adder, &DropAdder::ListView1_OLEDragDrop);
    QMimeData data;
    data.setText(m_tree->file(QStringLiteral("a.jpg")));
    QVERIFY(!test::dragAndDrop(m_list->viewport(), data, QPoint(5, 5)).entered);
    QApplication::processEvents();
    QCOMPARE(m_list->entryCount(), 0);
}

QTEST_MAIN(TestDropAdder)
#include "test_dropadder.moc"

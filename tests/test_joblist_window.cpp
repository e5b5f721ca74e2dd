// The job list in the whole window: its buttons, drops, dragging and the busy pointer, wired as the program
// runs them.
#include "joblist/joblistview.h"
#include "support/appfixture.h"
#include "support/dragdrop.h"
#include "support/foldertree.h"

#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using namespace tessarine;

// Runs the job list inside the whole window built by AppFixture, with dialogs answered from queued
// replies, so each button goes through the same handler as in the program.
class TestJobListWindow : public QObject {
    Q_OBJECT
private slots:
    void samplesLoadedOnce();
    void folderScannedByExtension();
    void filesAddedThroughTheDialog();
    void filesAndFoldersDropped();
    void entriesReorderedAndRemoved();
    void busyWindowKeepsTheList();
};

void TestJobListWindow::samplesLoadedOnce() {
    AppFixture fixture;
    const QString a = fixture.programFile(QStringLiteral("Samples/a.jpg"), "x");
    const QString b = fixture.programFile(QStringLiteral("Samples/b.jpg"), "x");
    fixture.load();
    // The second click adds neither sample again: the list holds a and b once each.
    fixture.ui().PushButton6->click();
    fixture.ui().PushButton6->click();
    QCOMPARE(fixture.ui().ListView1->entries(), (QStringList{a, b}));
    // Two dialogs are recorded, the first of them a question.
    QCOMPARE(fixture.dialogs.calls().size(), 2);
    QCOMPARE(fixture.dialogs.calls().first().kind, ScriptedDialogs::Kind::Question);
}

void TestJobListWindow::folderScannedByExtension() {
    AppFixture fixture;
    FolderTree tree(fixture.root() + QStringLiteral("/pictures"));
    // Of these only b.jpg, in/c.jpg, z/e.jpg and in/deeper/d.jpg are taken: a.txt has another
    // extension, and ~a.jpg and .h.jpg start with a tilde or a dot.
    for (const char* name : {"b.jpg", "a.txt", "~a.jpg", ".h.jpg", "in/c.jpg", "in/deeper/d.jpg", "z/e.jpg"})
        tree.file(QString::fromLatin1(name));
    fixture.load();
    // The extension asked for and the folder to scan are queued before the click.
    fixture.dialogs.inputAnswers << QStringLiteral("jpg");
    fixture.dialogs.folderAnswers << tree.root();
    // At the scan's first yield to the event loop: the hourglass shows over the text boxes too.
    Qt::CursorShape overTextBox = Qt::IBeamCursor;
    // The zero timer cannot fire before the click has started the scan, so the shape it records is
    // the one shown mid-scan.
    QTimer::singleShot(0, &fixture.app->window(), [&] { overTextBox = fixture.ui().txtRows->cursor().shape(); });
    fixture.ui().PushButton4->click();
    QCOMPARE(overTextBox, Qt::WaitCursor);
    QCOMPARE(fixture.ui().txtRows->cursor().shape(), Qt::IBeamCursor);
    // The order is breadth first: the root's file, then the files one level down in name order,
    // then those two levels down.
    QCOMPARE(fixture.ui().ListView1->entries(),
             (QStringList{tree.path("b.jpg"), tree.path("in/c.jpg"), tree.path("z/e.jpg"),
                          tree.path("in/deeper/d.jpg")}));
    QCOMPARE(fixture.app->window().mousePointer(), int(DefaultPointer));
    // The folder and the extension are stored as settings.
    QCOMPARE(fixture.stored(SettingKey::LastFolder), tree.root());
    QCOMPARE(fixture.stored(SettingKey::Extension), QStringLiteral("jpg"));
}

void TestJobListWindow::filesAddedThroughTheDialog() {
    AppFixture fixture;
    fixture.load();
    // The dialog's answer is the folder followed by each file name, all separated by NUL
    // characters; each name is joined to the folder.
    fixture.dialogs.fileAnswers << QStringLiteral("/pics") + QChar(0) + QStringLiteral("1.jpg") + QChar(0) +
                                       QStringLiteral("2.jpg");
    fixture.ui().PushButton1->click();
    QCOMPARE(fixture.ui().ListView1->entries(), (QStringList{"/pics/1.jpg", "/pics/2.jpg"}));
}

void TestJobListWindow::filesAndFoldersDropped() {
    AppFixture fixture;
    FolderTree tree(fixture.root() + QStringLiteral("/dropped"));
    const QString loose = tree.file(QStringLiteral("loose.png"));
    tree.file(QStringLiteral("folder/one.jpg"));
    tree.file(QStringLiteral("folder/sub/two.txt"));
    fixture.start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(loose), QUrl::fromLocalFile(tree.path(QStringLiteral("folder")))});
    test::dragAndDrop(fixture.ui().ListView1->viewport(), data, QPoint(20, 20));
    // QTRY waits, since the paths are taken in only after the drop has been answered.
    QTRY_COMPARE(fixture.ui().ListView1->entryCount(), 3);
    // The folder is expanded to every file inside it, at any depth and of any extension, after the
    // loose file.
    QCOMPARE(fixture.ui().ListView1->entries(),
             (QStringList{loose, tree.path("folder/one.jpg"), tree.path("folder/sub/two.txt")}));
}

void TestJobListWindow::entriesReorderedAndRemoved() {
    AppFixture fixture;
    fixture.start();
    // Waited for so that the item rectangles used below are real.
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.app->window()));
    JobListView* list = fixture.ui().ListView1;
    for (const char* t : {"one", "two", "three", "four"})
        list->appendEntry(QString::fromLatin1(t));
    QWidget* viewport = list->viewport();
    // Positions are 1-based, as in the list's own methods.
    auto centre = [list](int position) {
        return list->visualItemRect(list->topLevelItem(position - 1)).center();
    };

    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(1));
    for (int row : {2, 3, 4}) {
        // NoButton as the event's button with LeftButton held is how a drag movement arrives.
        QMouseEvent moved(QEvent::MouseMove, centre(row), viewport->mapToGlobal(centre(row)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &moved);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(4));
    // Each row passed swaps one a step further down, so it ends last.
    QCOMPARE(list->entries(), (QStringList{"two", "three", "four", "one"}));

    // The double-click removes the entry under it, three.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre(2));
    QCOMPARE(list->entries(), (QStringList{"two", "four", "one"}));
    list->setFocus();
    list->selectPosition(1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->entries(), (QStringList{"four", "one"}));
    // The clear button asks nothing, as the empty dialog record shows.
    fixture.ui().PushButton5->click();
    QCOMPARE(list->entryCount(), 0);
    QVERIFY(fixture.dialogs.calls().isEmpty());
}

void TestJobListWindow::busyWindowKeepsTheList() {
    AppFixture fixture;
    fixture.start();
    JobListView* list = fixture.ui().ListView1;
    list->appendEntry(QStringLiteral("kept"));
    list->selectPosition(1);
    // BusyPointer blocks Delete, the double-click and the clear button alike.
    fixture.app->window().setMousePointer(BusyPointer);
    QTest::keyClick(list, Qt::Key_Delete);
    list->ListView1_DblClick();
    fixture.ui().PushButton5->click();
    QCOMPARE(list->entries(), QStringList{"kept"});
    fixture.app->window().setMousePointer(DefaultPointer);
    // Once the pointer is back to normal, the same button empties the list.
    fixture.ui().PushButton5->click();
    QCOMPARE(list->entryCount(), 0);
}

QTEST_MAIN(TestJobListWindow)
#include "test_joblist_window.moc"

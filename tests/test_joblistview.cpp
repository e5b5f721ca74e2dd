// The job list's own editing: the swap rule of dragging, the auto-scroll, removing and clearing (never while
// the window is busy), the drag cursor, and which drags the list accepts as a drop target.
#include "joblist/joblistview.h"
#include "joblist/listclearer.h"
#include "support/contextmenu.h"
#include "support/dragdrop.h"
#include "support/environmentguard.h"
#include "support/jpegfixtures.h"
#include "support/pipeguard.h"
#include "support/scripteddialogs.h"
#include "support/valuepointer.h"

#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace tessarine;

// Tests a JobListView on its own, with no window: the busy state comes from m_pointer and the
// cursor's screen row from m_screenY, and most tests call the event handlers directly instead of
// sending real input.
class TestJobListView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dragSwapsTexts_data();
    void dragSwapsTexts();
    void equalTextsNeverSwap();
    void dragItemSurvivesRelease();
    void dragItemForgottenWhenRemoved();
    void dragItemForgottenWhenCleared();
    void draggingWorksWhileBusy();
    void realMouseDrag();
    void autoScrollFollowsScreenRows_data();
    void autoScrollFollowsScreenRows();
    void noScrollWithoutSwap();

    void deleteKeyRemovesSelected();
    void otherKeysChangeNothing();
    void doubleClickRemovesEntry();
    void removingDoesNothingWhileBusy();
    void removingWithoutSelectionOrEntries();
    void clearListEmptiesUnlessBusy();
    void spaceAsksForThePreview();
    void contextMenuOffersThePreview();

    void dragCursorFromProgramFolder();
    void missingDragCursorIsNoFailure();

    void neverStartsOutgoingDrag();
    void acceptsOnlyLocalFiles_data();
    void acceptsOnlyLocalFiles();
    void dropHandsOnPathsInOrder();

private:
    void fill(const QStringList& texts);
    QPoint rowCentre(int position) const;
    void pressOn(int position);
    void moveOver(int position);

    // Made afresh in init and deleted in cleanup, so no test sees another's entries or drag.
    JobListView* m_view = nullptr;
    // The pointer the view consults to know whether the window is busy; tests switch it to
    // BusyPointer.
    ValuePointer m_pointer;
    // Read through the callback set in init, so tests choose the cursor's screen row without
    // moving the real cursor.
    int m_screenY = 330; // between the two scroll rows: no scrolling
};

void TestJobListView::init() {
    // Reset each time, since a test may leave the pointer busy or the row in a scrolling band.
    m_pointer = ValuePointer();
    m_screenY = 330;
    m_view = new JobListView;
    m_view->setWindowPointer(&m_pointer);
    m_view->setScreenCursorY([this] { return m_screenY; });
    m_view->resize(400, 300);
    m_view->show();
    // Shown and exposed first so that visualItemRect and itemAt give real positions.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestJobListView::cleanup() {
    delete m_view;
    m_view = nullptr;
}

void TestJobListView::fill(const QStringList& texts) {
    for (const QString& t : texts)
        m_view->appendEntry(t);
}

QPoint TestJobListView::rowCentre(int position) const {
    // Positions are 1-based; the item index is one less.
    return m_view->visualItemRect(m_view->topLevelItem(position - 1)).center();
}

// A press on an entry: the press arms the drag, the item click that follows picks the selected entry.
void TestJobListView::pressOn(int position) {
    // The same order as real input: the press comes before the item click.
    m_view->ListView1_MouseDown();
    m_view->selectPosition(position);
    m_view->ListView1_ItemClick();
}

void TestJobListView::moveOver(int position) {
    // Calls the move handler directly with a viewport point; no mouse event is sent.
    m_view->ListView1_MouseMove(rowCentre(position));
}

void TestJobListView::dragSwapsTexts_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("dragged");

    const QStringList four{"one", "two", "three", "four"};
    // Moving over another row swaps the dragged text with that row's, and the drag follows the
    // moved text: straight from 1 to 4 swaps one and four only.
    QTest::newRow("straight from row 1 to row 4")
        << 1 << QList<int>{4} << QStringList{"four", "two", "three", "one"} << 4;
    // Row by row, one moves a step each time: two one three four, then two three one four, then
    // two three four one.
    QTest::newRow("row by row from 1 to 4")
        << 1 << QList<int>{2, 3, 4} << QStringList{"two", "three", "four", "one"} << 4;
    // The same the other way: four climbs a row per move to the top.
    QTest::newRow("row by row from 4 to 1")
        << 4 << QList<int>{3, 2, 1} << QStringList{"four", "one", "two", "three"} << 1;
    // Moving over the dragged row itself changes nothing.
    QTest::newRow("over its own row") << 2 << QList<int>{2, 2} << four << 2;
    // Over row 3 and back to row 1 swaps one and three twice, leaving the order as it began.
    QTest::newRow("there and back") << 1 << QList<int>{3, 1} << four << 1;
}

void TestJobListView::dragSwapsTexts() {
    QFETCH(int, from);
    QFETCH(QList<int>, path);
    QFETCH(QStringList, expected);
    QFETCH(int, dragged);

    fill({"one", "two", "three", "four"});
    pressOn(from);
    for (int row : path)
        moveOver(row);
    QCOMPARE(m_view->entries(), expected);
    // The drag position and the selection both follow the dragged text.
    QCOMPARE(m_view->dragItemPosition(), dragged);
    QCOMPARE(m_view->selectedPosition(), dragged);
}

void TestJobListView::equalTextsNeverSwap() {
    fill({"same", "same", "other"});
    pressOn(1);
    // Equal texts are not swapped, so the drag stays at 1.
    moveOver(2);
    QCOMPARE(m_view->entries(), (QStringList{"same", "same", "other"}));
    QCOMPARE(m_view->dragItemPosition(), 1);
    // Row 3's text differs, so it swaps with position 1, where the drag still is.
    moveOver(3);
    QCOMPARE(m_view->entries(), (QStringList{"other", "same", "same"}));
}

void TestJobListView::dragItemSurvivesRelease() {
    fill({"one", "two", "three"});
    pressOn(1);
    m_view->ListView1_MouseUp();
    // The release disarms the drag but keeps the dragged entry.
    QVERIFY(!m_view->dragArmed());
    QCOMPARE(m_view->dragItemPosition(), 1);

    // Moving without a press changes nothing.
    moveOver(2);
    QCOMPARE(m_view->entries(), (QStringList{"one", "two", "three"}));

    // A press on an empty part of the list (no item click) and a movement move the same entry again.
    m_view->ListView1_MouseDown();
    // Swaps position 1 with 3: the kept entry moves again.
    moveOver(3);
    QCOMPARE(m_view->entries(), (QStringList{"three", "two", "one"}));
}

void TestJobListView::dragItemForgottenWhenRemoved() {
    fill({"one", "two", "three"});
    pressOn(1);
    m_view->ListView1_MouseUp();
    // Deleting the dragged entry forgets it, and the drag position drops to 0.
    QVERIFY(m_view->ListView1_KeyDown(Qt::Key_Delete));
    QCOMPARE(m_view->entries(), (QStringList{"two", "three"}));
    QCOMPARE(m_view->dragItemPosition(), 0);
    m_view->ListView1_MouseDown();
    // A press and a move after that swap nothing, as there is no dragged entry.
    moveOver(2);
    QCOMPARE(m_view->entries(), (QStringList{"two", "three"}));
}

void TestJobListView::dragItemForgottenWhenCleared() {
    fill({"one", "two"});
    pressOn(2);
    m_view->ListView1_MouseUp();
    // Clearing forgets the drag too, even though new entries later fill the same positions.
    m_view->clearEntries();
    QCOMPARE(m_view->entryCount(), 0);
    QCOMPARE(m_view->dragItemPosition(), 0);
    fill({"a", "b"});
    m_view->ListView1_MouseDown();
    moveOver(1);
    QCOMPARE(m_view->entries(), (QStringList{"a", "b"}));
}

void TestJobListView::draggingWorksWhileBusy() {
    fill({"one", "two"});
    m_pointer.setMousePointer(BusyPointer);
    pressOn(1);
    moveOver(2);
    // Dragging is not blocked by BusyPointer, unlike removing.
    QCOMPARE(m_view->entries(), (QStringList{"two", "one"}));
}

void TestJobListView::realMouseDrag() {
    fill({"one", "two", "three", "four"});
    QWidget* viewport = m_view->viewport();
    // A real press on a row both arms the drag and picks that row.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(1));
    QVERIFY(m_view->dragArmed());
    QCOMPARE(m_view->dragItemPosition(), 1);
    // The move is sent as an event with the left button held, as a drag delivers it.
    QMouseEvent move(QEvent::MouseMove, rowCentre(4), viewport->mapToGlobal(rowCentre(4)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(4));
    QVERIFY(!m_view->dragArmed());
    // One move straight over row 4 swaps one and four only.
    QCOMPARE(m_view->entries(), (QStringList{"four", "two", "three", "one"}));
    QCOMPARE(m_view->dragItemPosition(), 4);
}

void TestJobListView::autoScrollFollowsScreenRows_data() {
    QTest::addColumn<int>("screenY");
    QTest::addColumn<int>("expectScrolled"); // -1 up, 0 none, 1 down
    // A screen row below 305 scrolls up, 305 to 364 keeps the list still, and 365 or more scrolls
    // down; the rows tested are the edges of those bands.
    QTest::newRow("above row 305 scrolls up") << 304 << -1;
    QTest::newRow("at row 305 stays") << 305 << 0;
    QTest::newRow("at row 364 stays") << 364 << 0;
    QTest::newRow("at row 365 scrolls down") << 365 << 1;
}

void TestJobListView::autoScrollFollowsScreenRows() {
    QFETCH(int, screenY);
    QFETCH(int, expectScrolled);

    QStringList texts;
    // Sixty entries in a view 120 pixels high leave room to scroll.
    for (int i = 1; i <= 60; ++i)
        texts << QStringLiteral("entry %1").arg(i);
    fill(texts);
    m_view->resize(300, 120);
    QApplication::processEvents();
    // Scroll to the middle so that there is room both ways, and take the top and bottom visible rows.
    m_view->scrollToItem(m_view->topLevelItem(30), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    // 1-based positions of the first and last visible rows, taken near the viewport's top and
    // bottom.
    const int top = m_view->indexOfTopLevelItem(m_view->itemAt(5, 5)) + 1;
    const int bottom = m_view->indexOfTopLevelItem(m_view->itemAt(5, m_view->viewport()->height() - 5)) + 1;
    // There must be a row above the top one and at least three visible rows, so that both presses
    // below land on a visible row beside an edge row.
    QVERIFY(top > 1 && bottom > top + 1);

    const int before = m_view->verticalScrollBar()->value();
    m_screenY = screenY;
    // The move over the edge row swaps two distinct texts; the scroll direction then comes from
    // m_screenY alone.
    if (expectScrolled < 0) {
        pressOn(top + 1);
        moveOver(top);
    } else {
        pressOn(bottom - 1);
        moveOver(bottom);
    }
    const int after = m_view->verticalScrollBar()->value();
    if (expectScrolled < 0)
        QVERIFY(after < before);
    else if (expectScrolled > 0)
        QVERIFY(after > before);
    else
        QCOMPARE(after, before);
}

void TestJobListView::noScrollWithoutSwap() {
    QStringList texts;
    for (int i = 1; i <= 60; ++i)
        texts << QStringLiteral("same");
    fill(texts);
    m_view->resize(300, 120);
    QApplication::processEvents();
    const int bottom = m_view->indexOfTopLevelItem(m_view->itemAt(5, m_view->viewport()->height() - 5)) + 1;
    // 1000 lies in the scrolling-down band, yet equal texts make no swap, so the list stays at the
    // top.
    m_screenY = 1000;
    pressOn(bottom - 1);
    moveOver(bottom);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
}

void TestJobListView::deleteKeyRemovesSelected() {
    fill({"one", "two", "three"});
    m_view->selectPosition(2);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCOMPARE(m_view->entries(), (QStringList{"one", "three"}));
    m_view->selectPosition(1);
    // Delete removes the selected entry whatever modifiers are held.
    QTest::keyClick(m_view, Qt::Key_Delete, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(m_view->entries(), (QStringList{"three"}));
}

void TestJobListView::otherKeysChangeNothing() {
    fill({"one", "two"});
    m_view->selectPosition(1);
    // None of these keys removes or changes an entry.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_D, Qt::Key_Insert, Qt::Key_Escape, Qt::Key_Return})
        QTest::keyClick(m_view, key);
    QCOMPARE(m_view->entries(), (QStringList{"one", "two"}));
}

void TestJobListView::doubleClickRemovesEntry() {
    fill({"one", "two", "three"});
    // The entry under the double-click, two, is removed.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_view->entries(), (QStringList{"one", "three"}));
}

void TestJobListView::removingDoesNothingWhileBusy() {
    fill({"one", "two"});
    m_view->selectPosition(1);
    m_pointer.setMousePointer(BusyPointer);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_view->entries(), (QStringList{"one", "two"}));
    // CustomPointer does not count as busy: Delete then removes the selected entry.
    m_pointer.setMousePointer(CustomPointer);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCOMPARE(m_view->entryCount(), 1);
}

void TestJobListView::removingWithoutSelectionOrEntries() {
    // On an empty list Delete and a double-click do nothing and fail nothing.
    QTest::keyClick(m_view, Qt::Key_Delete);
    m_view->ListView1_DblClick();
    QCOMPARE(m_view->entryCount(), 0);
    fill({"one", "two"});
    m_view->clearSelection();
    m_view->ListView1_DblClick();
    // Without a selection nothing is removed, yet the handler still returns true.
    QVERIFY(m_view->ListView1_KeyDown(Qt::Key_Delete));
    QCOMPARE(m_view->entryCount(), 2);
}

void TestJobListView::clearListEmptiesUnlessBusy() {
    ScriptedDialogs dialogs;
    // ListClearer handles the clear button for a given view and dialogs; the recorded calls show
    // that it asks nothing.
    ListClearer clearer(*m_view, dialogs);
    fill({"one", "two"});
    m_pointer.setMousePointer(BusyPointer);
    clearer.PushButton5_Click();
    QCOMPARE(m_view->entryCount(), 2);
    m_pointer.setMousePointer(DefaultPointer);
    clearer.PushButton5_Click();
    QCOMPARE(m_view->entryCount(), 0);
    // Clearing an empty list again is harmless.
    clearer.PushButton5_Click();
    QCOMPARE(m_view->entryCount(), 0);
    QVERIFY(dialogs.calls().isEmpty());
}

void TestJobListView::dragCursorFromProgramFolder() {
    // The built program's folder holds Tessarine's own drag.ico.
    const QString binDir = qEnvironmentVariable("TESSARINE_BIN_DIR");
    if (!QFile::exists(binDir + QStringLiteral("/drag.ico")))
        QSKIP("drag.ico was not copied beside the programs");
    const test::EnvironmentGuard dataDir("TESSARINE_DATA_DIR");
    // The view looks for drag.ico in TESSARINE_DATA_DIR, which is pointed at the programs' folder.
    qputenv("TESSARINE_DATA_DIR", binDir.toLocal8Bit());
    fill({"one"});
    pressOn(1);
    // While the drag is armed the viewport shows the icon as a bitmap cursor.
    QCOMPARE(m_view->viewport()->cursor().shape(), Qt::BitmapCursor);
    m_view->ListView1_MouseUp();
    // After the release no cursor is set on the viewport, so it shows its default again.
    QVERIFY(!m_view->viewport()->testAttribute(Qt::WA_SetCursor));
}

void TestJobListView::missingDragCursorIsNoFailure() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const test::EnvironmentGuard dataDir("TESSARINE_DATA_DIR");
    qputenv("TESSARINE_DATA_DIR", empty.path().toLocal8Bit());
    fill({"one", "two"});
    pressOn(1);
    QVERIFY(m_view->viewport()->cursor().shape() != Qt::BitmapCursor);
    // Without the icon, dragging still swaps.
    moveOver(2);
    QCOMPARE(m_view->entries(), (QStringList{"two", "one"}));

    // An unreadable file of that name is no failure either.
    test::writeBytes(empty.filePath(QStringLiteral("drag.ico")), "not an icon");
    pressOn(1);
    QVERIFY(m_view->viewport()->cursor().shape() != Qt::BitmapCursor);

    // Nor is a pipe of that name, which is never opened (it would wait for a writer at every click).
    QVERIFY(QFile::remove(empty.filePath(QStringLiteral("drag.ico"))));
    test::PipeGuard pipe(empty.filePath(QStringLiteral("drag.ico")));
    // A named pipe now stands where the icon file was.
    QVERIFY(pipe.made());
    pressOn(1);
    QVERIFY(m_view->viewport()->cursor().shape() != Qt::BitmapCursor);
    QVERIFY(!pipe.wasOpened());
}

void TestJobListView::neverStartsOutgoingDrag() {
    // The list never starts a drag of its own entries, but it takes drops.
    QVERIFY(!m_view->dragEnabled());
    QCOMPARE(m_view->dragDropMode(), QAbstractItemView::DropOnly);
    QVERIFY(m_view->viewport()->acceptDrops());
}

void TestJobListView::acceptsOnlyLocalFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("local files") << "files" << true;
    QTest::newRow("plain text") << "text" << false;
    QTest::newRow("web address") << "web" << false;
    // Data with no content at all is refused as well.
    QTest::newRow("nothing") << "none" << false;
}

void TestJobListView::acceptsOnlyLocalFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QMimeData data;
    if (kind == QLatin1String("files"))
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    else if (kind == QLatin1String("text"))
        data.setText(QStringLiteral("/tmp/a.jpg"));
    else if (kind == QLatin1String("web"))
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg"))});

    QSignalSpy dropped(m_view, &JobListView::pathsDropped);
    const test::DragOutcome outcome = test::dragAndDrop(m_view->viewport(), data, QPoint(10, 10));
    // A refused drag is refused at every stage, from entering to the drop.
    QCOMPARE(outcome.entered, accepted);
    QCOMPARE(outcome.moved, accepted);
    QCOMPARE(outcome.dropped, accepted);
    // The signal may come after the drop returns, so pending events are handled before counting.
    QApplication::processEvents();
    QCOMPARE(dropped.count(), accepted ? 1 : 0);
}

void TestJobListView::dropHandsOnPathsInOrder() {
    QMimeData data;
    // Four URLs, one of them a web address, and a path with a space and a percent sign.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/z.jpg")),
                  QUrl(QStringLiteral("https://example.org/x")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/folder")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/a b%.txt"))});
    QSignalSpy dropped(m_view, &JobListView::pathsDropped);
    QVERIFY(test::dragAndDrop(m_view->viewport(), data, QPoint(10, 10)).dropped);
    // Handed on after the drop has been answered.
    QCOMPARE(dropped.count(), 0);
    QTRY_COMPARE(dropped.count(), 1);
    // The web address is left out, the rest keep their order, and the local paths come back as
    // written, space and percent sign included.
    QCOMPARE(dropped.first().first().toStringList(),
             (QStringList{"/tmp/z.jpg", "/tmp/folder", "/tmp/a b%.txt"}));
    // The view only hands the paths on; the list itself gains no entries from the drop.
    QCOMPARE(m_view->entryCount(), 0);
}

void TestJobListView::spaceAsksForThePreview() {
    fill({"one", "two", "three"});
    QSignalSpy asked(m_view, &JobListView::previewRequested);
    m_view->selectPosition(2);
    QTest::keyClick(m_view, Qt::Key_Space);
    QCOMPARE(asked.size(), 1);
    // The signal carries the selected entry's text.
    QCOMPARE(asked.first().first().toString(), QStringLiteral("two"));
    QCOMPARE(m_view->entries(), (QStringList{"one", "two", "three"}));
    // The space key leaves the list and the selection as they were.
    QCOMPARE(m_view->selectedPosition(), 2);
    // Without a selected entry there is nothing to preview.
    m_view->clearSelection();
    QTest::keyClick(m_view, Qt::Key_Space);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(m_view->entries(), (QStringList{"one", "two", "three"}));
}

void TestJobListView::contextMenuOffersThePreview() {
    fill({"one", "two", "three"});
    QSignalSpy asked(m_view, &JobListView::previewRequested);
    QWidget* viewport = m_view->viewport();
    // The right button arms the drag like any other.
    QTest::mousePress(viewport, Qt::RightButton, {}, rowCentre(3));
    QVERIFY(m_view->dragArmed());
    // openContextMenu returns the menu that opens, or null when none does.
    QMenu* menu = test::openContextMenu(viewport, rowCentre(3));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Preview Grid"));
    // Triggering the single action asks for the preview of the row that was right-clicked.
    menu->actions().first()->trigger();
    menu->close();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toString(), QStringLiteral("three"));
    // The release went to the menu: the drag ends with it, and moving over the list swaps nothing.
    QVERIFY(!m_view->dragArmed());
    moveOver(1);
    QCOMPARE(m_view->entries(), (QStringList{"one", "two", "three"}));

    // Below the last entry there is no menu.
    QVERIFY(!test::openContextMenu(viewport, QPoint(5, viewport->height() - 3)));
}

QTEST_MAIN(TestJobListView)
#include "test_joblistview.moc"

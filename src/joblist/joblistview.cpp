/*
 * Implements the job list widget: a one-column, drop-only tree whose entries callers count from 1.
 * Qt's mouse, key, context-menu and drag events are routed to the ListView1_ handlers. Those
 * handlers keep the reorder state in m_dragArmed and m_dragItem, remove entries unless the window
 * pointer reports busy, and turn dropped local files into a queued pathsDropped signal.
 */
#include "joblist/joblistview.h"

#include "services/fileops.h"
#include "services/programfolder.h"
#include "services/windowpointer.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

namespace tessarine {

JobListView::JobListView(QWidget* parent)
    : QTreeWidget(parent), m_screenCursorY([] { return QCursor::pos().y(); }) {
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The column may be dragged wider than the list, so long paths are read by scrolling sideways.
    header()->setStretchLastSection(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A drop target only: entries are reordered by the swap rule, never dragged out.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
}

void JobListView::setWindowPointer(WindowPointer* pointer) {
    m_pointer = pointer;
}

bool JobListView::isBusy() const {
    // Without a window pointer the list is never busy, so removing and clearing always go ahead.
    return m_pointer != nullptr && m_pointer->isBusy();
}

void JobListView::appendEntry(const QString& text) {
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, text);
}

int JobListView::entryCount() const {
    return topLevelItemCount();
}

QString JobListView::entryText(int i) const {
    // Positions are 1-based: 0 and positions past the end find no item and give an empty string.
    QTreeWidgetItem* item = i >= 1 ? topLevelItem(i - 1) : nullptr;
    return item ? item->text(0) : QString();
}

QStringList JobListView::entries() const {
    QStringList texts;
    texts.reserve(entryCount());
    for (int i = 0; i < topLevelItemCount(); ++i)
        texts << topLevelItem(i)->text(0);
    return texts;
}

int JobListView::selectedPosition() const {
    QTreeWidgetItem* item = selectedEntry();
    // indexOfTopLevelItem counts from 0, hence the +1, which leaves 0 free to mean that nothing is
    // selected.
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

void JobListView::selectPosition(int i) {
    if (QTreeWidgetItem* item = i >= 1 ? topLevelItem(i - 1) : nullptr)
        setCurrentItem(item);
}

QTreeWidgetItem* JobListView::selectedEntry() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void JobListView::removeSelectedEntry() {
    if (isBusy() || entryCount() == 0)
        return;
    if (QTreeWidgetItem* item = selectedEntry())
        delete takeTopLevelItem(indexOfTopLevelItem(item));
}

void JobListView::clearEntries() {
    if (isBusy())
        return;
    clear();
    m_dragItem = QPersistentModelIndex();
}

QTreeWidgetItem* JobListView::dragItem() const {
    return m_dragItem.isValid() ? itemFromIndex(m_dragItem) : nullptr;
}

int JobListView::dragItemPosition() const {
    QTreeWidgetItem* item = dragItem();
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

void JobListView::ListView1_MouseDown() {
    m_dragArmed = true;
}

void JobListView::ListView1_ItemClick() {
    showDragCursor();
    QTreeWidgetItem* selected = selectedEntry();
    // Reads the selection after the base press handler has set it. With nothing selected, the drag
    // item is forgotten.
    m_dragItem = selected ? QPersistentModelIndex(indexFromItem(selected)) : QPersistentModelIndex();
}

void JobListView::showDragCursor() {
    // drag.ico is optional: without a readable one the list keeps its pointer. Only a regular file is read: a
    // pipe of that name would wait for a writer at every click.
    const QString path = programFolder() + QStringLiteral("/drag.ico");
    if (!IsRegularFile(path))
        return;
    const QPixmap image(path);
    if (!image.isNull())
        viewport()->setCursor(QCursor(image));
}

void JobListView::ListView1_MouseMove(const QPoint& viewportPos) {
    // The window's mouse-over rule (the pointer back to the arrow unless busy) has already run: the window
    // watches the list's viewport for it.
    if (!m_dragArmed)
        return;

    QTreeWidgetItem* hit = itemAt(viewportPos);
    QTreeWidgetItem* dragged = dragItem();
    // Equal texts mean there is nothing to swap. This covers the pointer resting on the dragged
    // row itself, and also duplicate entries.
    if (!hit || !dragged || hit->text(0) == dragged->text(0))
        return;

    // The dragged text trades places with the text under the pointer; no other entry moves.
    const QString draggedText = dragged->text(0);
    dragged->setText(0, hit->text(0));
    hit->setText(0, draggedText);
    setCurrentItem(hit);
    // The drag item follows the moved text, so the next move swaps from its new row. Dragging row
    // 2 over row 3 swaps their texts and makes row 3 the dragged and current entry.
    m_dragItem = QPersistentModelIndex(indexFromItem(hit));

    const int row = indexOfTopLevelItem(hit);
    const int screenY = m_screenCursorY();
    // Example: with the pointer at screen y 300 over index 5, index 4 is scrolled into view; at y
    // 365 or below, index 6 is. Between those thresholds, or at either end of the list, nothing
    // scrolls.
    if (screenY < ScrollUpAboveY && row > 0)
        scrollToItem(topLevelItem(row - 1));
    else if (screenY >= ScrollDownFromY && row + 1 < topLevelItemCount())
        scrollToItem(topLevelItem(row + 1));
}

void JobListView::ListView1_MouseUp() {
    // Only the arming and the cursor are reset; the drag item is kept for the next press.
    m_dragArmed = false;
    viewport()->unsetCursor();
}

bool JobListView::ListView1_KeyDown(int key) {
    if (key != Qt::Key_Delete)
        return false;
    removeSelectedEntry();
    return true;
}

void JobListView::ListView1_DblClick() {
    removeSelectedEntry();
}

bool JobListView::ListView1_OLEDragOver(const QMimeData* data) {
    return !droppedPaths(data).isEmpty();
}

QStringList JobListView::droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    // Non-local URLs and empty local paths are skipped, so a mixed drop keeps only its files, in
    // their order.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

void JobListView::setScreenCursorY(std::function<int()> source) {
    m_screenCursorY = std::move(source);
}

void JobListView::mousePressEvent(QMouseEvent* event) {
    // The press arms the drag before the base handler selects anything. The item click follows
    // only if the press hit a row, so it reads the new selection.
    ListView1_MouseDown();
    QTreeWidget::mousePressEvent(event);
    if (itemAt(event->position().toPoint()))
        ListView1_ItemClick();
}

void JobListView::mouseMoveEvent(QMouseEvent* event) {
    ListView1_MouseMove(event->position().toPoint());
    // While armed the swap rule alone moves the selection; the view's own drag-selection stays out of it.
    if (!m_dragArmed)
        QTreeWidget::mouseMoveEvent(event);
}

void JobListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    ListView1_MouseUp();
}

void JobListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click arms the drag like a press, then removes the entry the base handler has just
    // selected.
    ListView1_MouseDown();
    QTreeWidget::mouseDoubleClickEvent(event);
    ListView1_DblClick();
}

void JobListView::keyPressEvent(QKeyEvent* event) {
    // Space is swallowed even when nothing is selected, so the tree never acts on it.
    if (event->key() == Qt::Key_Space) {
        if (QTreeWidgetItem* item = selectedEntry())
            emit previewRequested(item->text(0));
        event->accept();
        return;
    }
    if (ListView1_KeyDown(event->key()))
        event->accept();
    else
        QTreeWidget::keyPressEvent(event);
}

void JobListView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened by mouse targets the row under the pointer; one opened from the keyboard
    // targets the selection. When there is no row, no menu opens.
    QTreeWidgetItem* item = event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : selectedEntry();
    if (!item) {
        event->ignore();
        return;
    }
    auto* menu = new QMenu(this);
    // The menu frees itself on close, and the path is captured by value, so the action does not
    // depend on the row afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = item->text(0);
    connect(menu->addAction(QStringLiteral("Preview Grid")), &QAction::triggered, this,
            [this, path] { emit previewRequested(path); });
    connect(menu, &QMenu::aboutToHide, this, [this] { ListView1_MouseUp(); });
    menu->popup(event->globalPos());
    event->accept();
}

// Entering is the first move of a drag over the list: the same rule decides.
void JobListView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void JobListView::dragMoveEvent(QDragMoveEvent* event) {
    if (ListView1_OLEDragOver(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void JobListView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void JobListView::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this, [this, paths] { emit pathsDropped(paths); }, Qt::QueuedConnection);
}

} // namespace tessarine

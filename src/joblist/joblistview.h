#pragma once
// ListView1: the job list's view, one column "JPG Files", one full path per entry, counted from 1.
//
// The view owns the list's own editing behaviour:
// - reordering by dragging: a press arms the drag (DragArmed), the item click picks the dragged entry
//   (DragItem), and every pointer movement while armed swaps the dragged text with the text of the row under
//   the pointer. DragItem survives the release; it is forgotten only when its entry leaves the list.
// - Delete (Qt::Key_Delete only) and a double-click remove the selected entry, and clearEntries() empties the
//   list; none of them does anything while the window shows the hourglass (WindowPointer::isBusy).
// - the list is a drop target for files from a file manager (text/uri-list with local files); it never starts
//   a drag of its own entries. Accepted drops are handed on through pathsDropped, after the drop has
//   finished.
// - Space, or "Preview Grid" in the context menu of an entry, asks for the grid preview of that entry
//   (previewRequested); neither changes the list. The button that opens the context menu armed the drag like
//   any other; since its release goes to the menu, the drag ends when the menu closes.
//
// The Qt event overrides translate to the handler methods below, which tests may also call directly.

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

class QMimeData;

namespace tessarine {

class WindowPointer;

class JobListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit JobListView(QWidget* parent = nullptr);

    // The window whose pointer value tells whether the list may be edited; none means never busy.
    void setWindowPointer(WindowPointer* pointer);
    bool isBusy() const;

    // Appends one entry at the end of the list, exactly as given.
    void appendEntry(const QString& text);
    int entryCount() const;
    // The text of entry i, counted from 1; "" outside 1..entryCount().
    QString entryText(int i) const;
    // Every entry's text, top to bottom.
    QStringList entries() const;
    // The selected entry's position counted from 1, or 0 when none is selected.
    int selectedPosition() const;
    // Selects the entry at position i (counted from 1).
    void selectPosition(int i);

    // Removes the selected entry when the window is not busy; nothing when none is selected.
    void removeSelectedEntry();
    // Removes every entry when the window is not busy; the dragged entry goes with them.
    void clearEntries();

    // Drag state.
    bool dragArmed() const { return m_dragArmed; }
    // Position (from 1) of the dragged entry, or 0 when there is none.
    int dragItemPosition() const;

    // The list's handlers, in the order the events arrive.
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    // Pointer movement at a point in the viewport's coordinates.
    void ListView1_MouseMove(const QPoint& viewportPos);
    void ListView1_MouseUp();
    // True when the key was the list's (Delete): the caller then swallows it.
    bool ListView1_KeyDown(int key);
    void ListView1_DblClick();
    // Whether a drag carrying this data may be dropped: local files only.
    static bool ListView1_OLEDragOver(const QMimeData* data);
    // The local paths of a drop, in the order the data lists them.
    static QStringList droppedPaths(const QMimeData* data);

    // The vertical screen coordinate of the pointer, read for the auto-scroll (QCursor::pos() by default;
    // tests put a fixed value in its place).
    void setScreenCursorY(std::function<int()> source);

    // Screen rows of the auto-scroll: above the first the entry before the target is scrolled into view, at
    // or below the second the entry after it. They are rows of the whole screen, not of the list.
    static constexpr int ScrollUpAboveY = 305;
    static constexpr int ScrollDownFromY = 365;

signals:
    // Paths dropped onto the list, in drop order. Emitted from the event loop after the drop, so that the
    // file manager that started the drag is not held while folders are scanned.
    void pathsDropped(const QStringList& paths);
    // The grid preview of the entry with this text is asked for (Space or the context menu).
    void previewRequested(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* dragItem() const;
    QTreeWidgetItem* selectedEntry() const;
    void showDragCursor();

    WindowPointer* m_pointer = nullptr;
    bool m_dragArmed = false;
    // Follows the dragged text; invalid once its row has been removed.
    QPersistentModelIndex m_dragItem;
    std::function<int()> m_screenCursorY;
};

} // namespace tessarine

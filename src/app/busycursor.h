#pragma once
// The hourglass over a whole window while long work runs. Qt shows the pointer of the control under the mouse,
// and some controls have one of their own (a text box its I-beam, the list its drag cursor), which would hide
// the window's hourglass there. While shown, every control with a pointer of its own shows the hourglass
// instead; a pointer a control sets or drops meanwhile is kept for later. When hidden, every control shows its
// own pointer again. The window's own pointer is its owner's business.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace tessarine {

class BusyCursor : public QObject {
public:
    explicit BusyCursor(QWidget* window);

    void show();
    void hide();
    bool isShown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnPointer {
        QPointer<QWidget> control;
        // The control's own pointer; none when it shows its parent's.
        std::optional<QCursor> cursor;
    };

    // Remembers the control's own pointer and puts the hourglass in its place.
    void cover(QWidget* control);

    QWidget* m_window;
    bool m_shown = false;
    bool m_covering = false;
    QHash<QWidget*, OwnPointer> m_covered;
    QList<QPointer<QWidget>> m_watched;
};

} // namespace tessarine

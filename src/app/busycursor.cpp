/*
 * Shows a wait pointer over a window's controls and afterwards gives them back their own. show()
 * filters the events of each child control that is not a window of its own and covers those with a
 * pointer of their own, keeping that pointer in m_covered. eventFilter() updates m_covered when a
 * control changes its pointer meanwhile, and hide() removes the filters and restores each kept
 * pointer. A repeated show() or hide() does nothing.
 */
#include "app/busycursor.h"

#include <QEvent>

namespace tessarine {

BusyCursor::BusyCursor(QWidget* window) : QObject(window), m_window(window) {}

void BusyCursor::show() {
    if (m_shown)
        return;
    m_shown = true;
    for (QWidget* control : m_window->findChildren<QWidget*>()) {
        // Windows of their own (menus, other windows) are no controls of this window.
        if (control->isWindow())
            continue;
        control->installEventFilter(this);
        m_watched << control;
        if (control->testAttribute(Qt::WA_SetCursor))
            cover(control);
    }
}

void BusyCursor::hide() {
    if (!m_shown)
        return;
    m_shown = false;
    for (const QPointer<QWidget>& control : std::as_const(m_watched))
        if (control)
            control->removeEventFilter(this);
    m_watched.clear();
    for (const OwnPointer& own : std::as_const(m_covered)) {
        if (!own.control)
            continue;
        // An empty kept pointer means the control had none of its own, so it is unset rather than
        // set.
        if (own.cursor)
            own.control->setCursor(*own.cursor);
        else
            own.control->unsetCursor();
    }
    m_covered.clear();
}

void BusyCursor::cover(QWidget* control) {
    OwnPointer own{control, std::nullopt};
    if (control->testAttribute(Qt::WA_SetCursor))
        own.cursor = control->cursor();
    m_covered.insert(control, own);
    // m_covering keeps the CursorChange sent by this setCursor() out of eventFilter(), which would
    // otherwise keep the wait pointer as the control's own.
    m_covering = true;
    control->setCursor(Qt::WaitCursor);
    m_covering = false;
}

bool BusyCursor::eventFilter(QObject* watched, QEvent* event) {
    // A control sets or drops a pointer of its own while the hourglass shows: that pointer is for later.
    if (event->type() == QEvent::CursorChange && m_shown && !m_covering) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && control->testAttribute(Qt::WA_SetCursor))
            cover(control);
        else if (control)
            m_covered.insert(control, OwnPointer{control, std::nullopt});
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessarine

#pragma once
// A right click's context menu on a widget, as the mouse asks for it: the menu event at one point, and the
// popup menu it opened (null when none opened).

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

namespace tessarine::test {

inline QMenu* openContextMenu(QWidget* target, const QPoint& at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace tessarine::test

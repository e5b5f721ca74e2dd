#pragma once
// A drag from a file manager that ends on a widget, sent as a real one arrives: entering, moving and dropping
// at one point, with a copy action and the left button held.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace tessarine::test {

// Whether the widget accepted each of the three events.
struct DragOutcome {
    bool entered = false;
    bool moved = false;
    bool dropped = false;
};

inline DragOutcome dragAndDrop(QWidget* target, const QMimeData& data, const QPoint& at) {
    DragOutcome outcome;
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    outcome.moved = move.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    return outcome;
}

} // namespace tessarine::test

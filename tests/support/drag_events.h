#pragma once

// Sends a target the drag enter, move and drop events of a drag carrying the
// given data, as Qt would while a pointer moves over it, without a pointer.
// Says what the target did with each.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace vorn::test {

struct DragOutcome {
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

inline DragOutcome dragOnto(QWidget* target, const QMimeData& data, QPoint at = {4, 4},
                            Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
    DragOutcome out;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    out.enterAccepted = enter.isAccepted();
    if (!out.enterAccepted)
        return out;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    out.moveAccepted = move.isAccepted();
    if (!out.moveAccepted)
        return out;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    out.dropAccepted = drop.isAccepted();
    out.action = drop.dropAction();
    return out;
}

inline DragOutcome dragOnto(QWidget* target, const char* mime, const QByteArray& payload, QPoint at = {4, 4}) {
    QMimeData data;
    data.setData(QString::fromLatin1(mime), payload);
    return dragOnto(target, data, at);
}

} // namespace vorn::test

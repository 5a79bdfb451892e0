/*
 * Filters the whole application's events for as long as the object lives and runs the callback on
 * presses, without consuming them.
 */
#include "shell/gesture_waker.h"

#include <QCoreApplication>
#include <QEvent>

namespace vorn {

GestureWaker::GestureWaker(std::function<void()> onGesture, QObject* parent)
    : QObject(parent), m_onGesture(std::move(onGesture)) {
    QCoreApplication::instance()->installEventFilter(this);
}

GestureWaker::~GestureWaker() {
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool GestureWaker::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers a press to the native window object before the widget; the widget test leaves
    // out that first delivery.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) && watched->isWidgetType())
        m_onGesture();
    return false;
}

} // namespace vorn

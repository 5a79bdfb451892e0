/*
 * Clicks the focused push or tool button on Return or Enter, from an event filter on the
 * application that sees the key before the button does.
 */
#include "widgets/enter_presses.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace vorn {

EnterPressesButtons::EnterPressesButtons(QWidget* window) : QObject(window), m_window(window) {
    qApp->installEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, so that one is allowed; Ctrl+Enter and the like
    // pass through.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)))
        return false;
    if (button->window() != m_window || !button->isEnabled() || !button->hasFocus())
        return false;
    if (!key->isAutoRepeat()) // a held key presses once
        button->click();
    // Repeats are swallowed too, so they do not travel on to the parents.
    return true;
}

} // namespace vorn

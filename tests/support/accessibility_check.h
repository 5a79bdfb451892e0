#pragma once

// Walks a widget tree and names every control a keyboard user can reach
// (it takes Tab focus and could show) that a screen reader could not tell
// apart or find: one without an accessible name, one whose role says
// nothing (a plain client area, a pane, no role at all), or one a walk down
// the accessibility tree from the window never reaches, or one that reads
// as another role than the desk gave it. Empty when all is
// well.

#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace vorn::test {

inline QStringList accessibilityFaults(QWidget* root) {
    QStringList faults;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isEnabled() || w->isHidden()
            || !w->isVisibleTo(root->window()))
            continue;
        const QString who = QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a) {
            faults << who + QStringLiteral(": no accessible interface");
            continue;
        }
        // A screen reader walks down from the window: every parent on the
        // way up must list the control's branch among its children.
        for (QAccessibleInterface* x = a; x && x->object() != root->window();) {
            QAccessibleInterface* up = x->parent();
            if (!up) {
                faults << who + QStringLiteral(": no accessible parent");
                break;
            }
            if (up->indexOfChild(x) < 0) {
                faults << who + QStringLiteral(": not among the accessible children of %1")
                                    .arg(up->object() ? up->object()->objectName() : QString());
                break;
            }
            x = up;
        }
        if (a->text(QAccessible::Name).trimmed().isEmpty())
            faults << who + QStringLiteral(": no accessible name");
        const QAccessible::Role role = a->role();
        // A role the desk gave it (a swatch as a radio button) is the role read.
        if (const QVariant given = w->property("vornAccessibleRole"); given.isValid() && given.toInt() != int(role))
            faults << who + QStringLiteral(": role %1 where %2 was given").arg(int(role)).arg(given.toInt());
        if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane
            || role == QAccessible::Grouping)
            faults << who + QStringLiteral(": generic role %1").arg(int(role));
    }
    return faults;
}

} // namespace vorn::test

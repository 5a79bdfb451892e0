/*
 * Gives assistive tools the right role and name for the desk's own widgets. Qt asks deskFactory
 * for an interface by class name; it answers with one of two small QAccessibleWidget subclasses,
 * or null to leave the widget to Qt's other factories. The exported function registers that
 * factory.
 */
#include "shell/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vorn {

namespace {

// A page link: a tab of the page list, selected while its page shows.
class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTab) {}

    // A name set for assistive tools wins; without one, the button's visible text is read.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? button()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
    // The base state knows nothing of checking, so selection is read from the button's checked
    // flag at each query.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    // A press goes through click(), so the button emits clicked just as it does for the mouse.
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because deskFactory makes this class only for vorn::PageLink, which is a
    // QPushButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
};

// Qt tries the object's own class name first and then its base classes, so a match here also
// covers subclasses.
QAccessibleInterface* deskFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("vorn::PageLink"))
        return new PageTabAccessible(w);
    if (className == QLatin1String("vorn::MainWindow"))
        return new RoleAccessible(w, QAccessible::Window);
    if (className == QLatin1String("vorn::ProblemReport"))
        return new RoleAccessible(w, QAccessible::AlertMessage);
    if (className == QLatin1String("vorn::SheetPanel"))
        return new RoleAccessible(w, QAccessible::Dialog);
    if (className == QLatin1String("vorn::PlaylistRow"))
        return new RoleAccessible(w, QAccessible::ListItem);
    return nullptr;
}

} // namespace

void installDeskAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(deskFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vorn

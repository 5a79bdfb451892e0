#include "shell/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QWidget>

namespace vorn {

namespace {

constexpr const char* kRoleProperty = "vornAccessibleRole";

// A button read as another role: its press kept.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

protected:
    // The cast holds because deskFactory makes this class only for vorn::PageLink, which is a
    // QPushButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A page link: a tab of the page list, selected while its page shows.
class PageTabAccessible : public PressableAccessible {
public:
    explicit PageTabAccessible(QWidget* w) : PressableAccessible(w, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? button()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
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

// A checkable button read as another role (a colour swatch as a radio
// button): its checked state kept.
class CheckedButtonAccessible : public PressableAccessible {
public:
    CheckedButtonAccessible(QWidget* w, QAccessible::Role role) : PressableAccessible(w, role) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
};

// A choice from a list, named by its name with the choice as its value (on
// Linux Qt reads the choice as the name).
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList{showMenuAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* deskFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (const QVariant role = object->property(kRoleProperty); role.isValid()) {
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
            return new CheckedButtonAccessible(w, QAccessible::Role(role.toInt()));
        return new RoleAccessible(w, QAccessible::Role(role.toInt()));
    }
    if (className == QLatin1String("QComboBox") && !static_cast<QComboBox*>(w)->isEditable() && !w->accessibleName().isEmpty())
        return new ChoiceAccessible(w);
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

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    widget->setProperty(kRoleProperty, int(role));
    // A widget that has already told of itself (a checkable button does as
    // it is made) has an interface of its old role cached: the next look
    // makes it anew.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget); cached && cached->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void installDeskAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(deskFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vorn

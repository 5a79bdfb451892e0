/*
 * Registers accessible roles for the timeline's custom widgets with Qt and builds the small cross
 * button. Qt asks the factory by class name, and the answer is a wrapper that reports a button, a
 * list or a section.
 */
#include "scenes/timeline_widgets.h"

#include "scenes/time_row.h"

#include "style/theme.h"
#include "widgets/line_icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>

namespace vorn {

namespace {

class RoleOf : public QAccessibleWidget {
public:
    RoleOf(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
};

// A lane's row lists its clips; the row below the lanes, where a dropped
// track (dropped or pasted) makes a new lane, is a region of its own, not a
// list.
class TimeRowAccessible : public QAccessibleWidget {
public:
    explicit TimeRowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::List) {}
    // Worked out on each query, so the List given to the constructor doesn't decide it. The cast
    // relies on the factory having matched the class name first.
    QAccessible::Role role() const override {
        return static_cast<const TimeRow*>(widget())->isNewLane() ? QAccessible::Section : QAccessible::List;
    }
};

// The names must match the meta-object's, namespace included; renaming a class without its string
// would lose the role. A null result leaves the object to Qt's other factories.
QAccessibleInterface* timelineFactory(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("vorn::ClipBlock"))
        return new RoleOf(w, QAccessible::Button);
    if (className == QLatin1String("vorn::TimeRow"))
        return new TimeRowAccessible(w);
    return nullptr;
}

} // namespace

void installTimelineAccessibility() {
    // A function-local static runs its initialiser once, so repeated calls don't register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(timelineFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QPushButton* smallCross(QWidget* parent, const QString& name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFixedSize(20, 20);
    b->setIconSize(QSize(12, 12));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(lineIconImage(LineIcon::Cross, 12, tokenColor(Token::InkSoft)));
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 4px; }"
                                    "QPushButton:hover, QPushButton:focus { background: %1; }")
                         .arg(tokenColor(Token::High).name()));
    return b;
}

} // namespace vorn

#include "widgets/backtab_reach.h"

#include <QFocusEvent>
#include <QWidget>

#include <utility>

namespace vorn {

BacktabReach::BacktabReach(QWidget* owner, QList<QWidget*> stops, std::function<QWidget*()> reveal)
    : QObject(owner), m_reveal(std::move(reveal)) {
    for (QWidget* w : stops) {
        m_stops << w;
        w->installEventFilter(this);
    }
}

bool BacktabReach::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    const qsizetype at = m_stops.indexOf(static_cast<QWidget*>(watched));
    if (event->type() == QEvent::FocusOut) {
        // A backward step from any stop but the first stays with the owner.
        m_fromWithin = reason == Qt::BacktabFocusReason && at > 0;
        return false;
    }
    if (std::exchange(m_fromWithin, false) || reason != Qt::BacktabFocusReason)
        return false;
    // Arrived from past the owner: on to its last stop, shown first.
    QWidget* last = m_reveal();
    if (last && last != watched && last->isEnabled() && (last->focusPolicy() & Qt::TabFocus))
        last->setFocus(Qt::BacktabFocusReason);
    return false;
}

} // namespace vorn

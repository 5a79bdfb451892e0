#pragma once

// Buttons shown only while their owner has the focus (a tile's "Edit", a
// pad's mode, picture and remove) follow the owner in the keyboard order, so
// Shift+Tab from past the owner arrives while they are hidden and would skip
// them. BacktabReach watches the owner's stops and takes such a backward
// step on to the last of them, so Tab and Shift+Tab visit the same stops.
//
// Threading: GUI thread.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vorn {

class BacktabReach : public QObject {
public:
    // stops: the owner's stops in keyboard order, the owner first. reveal:
    // shows the hidden ones and names the stop a backward step from outside
    // goes on to (nullptr to stay where it landed). Lives with the owner.
    BacktabReach(QWidget* owner, QList<QWidget*> stops, std::function<QWidget*()> reveal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_stops;
    std::function<QWidget*()> m_reveal;
    bool m_fromWithin = false; // Shift+Tab left one of the later stops for an earlier one
};

} // namespace vorn

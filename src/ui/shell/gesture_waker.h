#pragma once

// Calls back on every mouse press and key press anywhere in the application,
// before any widget sees it; the player uses it to wake an audio context the
// platform holds suspended until the user does something.
//
// Threading: GUI thread.

#include <QObject>

#include <functional>

namespace vorn {

class GestureWaker : public QObject {
    Q_OBJECT
public:
    explicit GestureWaker(std::function<void()> onGesture, QObject* parent = nullptr);
    ~GestureWaker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onGesture;
};

} // namespace vorn

#pragma once

// The on-air button of the transport bar and the handle through which it
// reaches a broadcaster: the broadcast's state, whether one can start (a
// room key is stored) and the toggle. The window makes the handle when a
// broadcaster exists; without one the button shows the "off" row, disabled.
//
// Threading: GUI thread.

#include "widgets/marks.h"

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// What the button needs of a broadcast's state.
struct OnAirStatus {
    QString status = QStringLiteral("off"); // "off", "connecting", "live", "error"
    int listeners = 0;
    QString message; // the error's text
};

struct OnAirHandle {
    std::function<OnAirStatus()> state;
    // A room key is stored (not empty, not only white space); read each time.
    std::function<bool()> canStart;
    std::function<void()> onToggle;
};

// One row of the button's table.
struct OnAirLook {
    QString label;
    QString tooltip;
    bool pressed = false;
    Token ink = Token::Ink;
    bool live = false; // accent on accent at 15 %, with an accent ring
    bool enabled = true;
};

inline constexpr const char* kNoRoomKeyTip = "Set your room key in Settings, Listening page, first";

OnAirLook onAirLook(const OnAirStatus& state, bool hasKey);

class OnAirButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 92;
    static constexpr int kHeight = 78;

    explicit OnAirButton(QWidget* parent = nullptr);
    void setLook(const OnAirLook& look);
    const OnAirLook& look() const { return m_look; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnAirLook m_look;
};

} // namespace vorn

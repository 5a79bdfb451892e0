#pragma once

// The transport bar along the bottom of the desk, its mixing console: the
// channel area (one strip per row of the player, in the player's order,
// scrolling sideways) or the silence text, and the master section (meter,
// fader, "Master", "Stalls", the output's trouble, "Pause all", "Stop all"
// and the on-air button). It keeps nothing of its own but its strips, one
// per channel key, which it updates in place. Its buttons act through the
// desk's commands.
//
// The meters and the strips' times are read about 30 times a second by a
// frame timer of the desk's timer service (so tests drive them in virtual
// time); the timer runs while anything sounds and a second after, to let
// the meters fall, and stops in silence.
//
// Threading: GUI thread.

#include "control/desk_commands.h"
#include "playback/player_state.h"
#include "playback/sound_readings.h"
#include "transport/transport_strip.h"
#include "transport/on_air.h"
#include "util/observable.h"
#include "util/subscription.h"
#include "util/timer_service.h"

#include <QFrame>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;

namespace vorn {

class Fader;
class PeakMeter;

class TransportBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 120;
    static constexpr qint64 kFrameMs = 33; // the meters' read, about 30 times a second
    static constexpr qint64 kClipHoldMs = 2000;
    static constexpr qint64 kRestMs = 1000; // frames go on this long after the last sound

    TransportBar(Observable<PlayerState>& source, control::DeskCommands& commands, SoundReadings& readings,
                 TimerService& timers, QWidget* parent = nullptr);
    ~TransportBar() override;

    // The broadcaster's handle, once there is one; refreshOnAir after each of its states.
    void setOnAir(std::optional<OnAirHandle> handle);
    void refreshOnAir();

    // The strips in row order.
    std::vector<TransportStrip*> strips() const;
    TransportStrip* strip(const ChannelKey& key) const { return m_strips.value(key); }
    QScrollArea* channelArea() const { return m_area; }
    QLabel* emptyText() const { return m_empty; }
    Fader* masterFader() const { return m_master; }
    PeakMeter* masterMeter() const { return m_masterMeter; }
    QLabel* stallsLabel() const { return m_stalls; }
    QLabel* outputLabel() const { return m_output; }
    QPushButton* pauseAllButton() const { return m_pauseAll; }
    QPushButton* stopAllButton() const { return m_stopAll; }
    OnAirButton* onAirButton() const { return m_onAir; }

    // One read of the meters (the frame timer's).
    void frame();
    bool framesRunning() const { return m_frameTimer != TimerService::kNoTimer; }

private:
    void onState(const PlayerState& state);
    void setRows(const Rows& rows);
    void restyle();
    void startFrames();

    control::DeskCommands& m_commands;
    SoundReadings& m_readings;
    TimerService& m_timers;
    std::optional<OnAirHandle> m_onAirHandle;
    Rows m_rows;
    QHash<ChannelKey, TransportStrip*> m_strips;
    std::vector<ChannelKey> m_order;

    QScrollArea* m_area = nullptr;
    QWidget* m_stripBox = nullptr;
    QHBoxLayout* m_stripRow = nullptr;
    QLabel* m_empty = nullptr;
    Fader* m_master = nullptr;
    PeakMeter* m_masterMeter = nullptr;
    QLabel* m_masterLabel = nullptr;
    QLabel* m_stalls = nullptr;
    QLabel* m_output = nullptr;
    QPushButton* m_pauseAll = nullptr;
    QPushButton* m_stopAll = nullptr;
    OnAirButton* m_onAir = nullptr;

    bool m_allPaused = false;
    qint64 m_lastFrame = -1;
    qint64 m_clipUntil = -1;
    qint64 m_quietSince = -1; // the first frame without a row
    TimerService::TimerId m_frameTimer = TimerService::kNoTimer;
    Subscription m_sub;
};

} // namespace vorn

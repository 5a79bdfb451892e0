#pragma once

// The mixer behind the player: the master gain every channel reaches the
// output through, the channels the player addresses by id, every channel
// that exists at all (so a channel nobody can reach is found and silenced),
// and the stall monitor that counts moments the audio clock fell behind.
//
// Threading: GUI thread only, the monitor's timer included; the audio clock
// is read, never waited on.

#include "audio/audio_context.h"
#include "playback/channel.h"
#include "util/timer_service.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

struct EngineEvent {
    // Trouble: the channel could not make a sound (the mixer is full); the
    // message says so in the user's words.
    enum class Type { Glitch, Track, Ended, Trouble };
    Type type = Type::Track;
    QString channelId;
    int index = 0;
    ItemMeta meta;
    qint64 gapMs = 0;
    QString message;
};

class Engine {
public:
    using EventHandler = std::function<void(const EngineEvent&)>;
    using WallClock = std::function<qint64()>;

    // now defaults to the timer service's clock.
    Engine(AudioContext& ctx, TimerService& timers, EventHandler onEvent = {}, WallClock now = {});
    ~Engine();

    AudioContext& context() { return m_ctx; }
    TimerService& timers() { return m_timers; }

    GainStage& master() { return m_ctx.master(); }
    float masterVolume() const { return m_ctx.master().value(); }
    void setMasterVolume(float level);

    // Makes a channel under its id (disposing one that had it) and lists it.
    std::shared_ptr<Channel> channel(const ChannelOptions& options);
    // Makes a channel without listing it under its id.
    std::shared_ptr<Channel> makeChannel(const ChannelOptions& options);
    std::shared_ptr<Channel> find(const QString& id) const { return m_channels.value(id); }
    const QHash<QString, std::shared_ptr<Channel>>& channels() const { return m_channels; }
    const std::vector<std::shared_ptr<Channel>>& registry() const { return m_registry; }

    void removeChannel(const QString& id);
    // Disposes every channel not listed under its own id; returns how many.
    int audit();
    bool anyPlaying() const;
    void resume();

    void startMonitor(qint64 intervalMs = 1000, qint64 thresholdMs = 60, std::function<bool()> active = {});
    void stopMonitor();
    int glitches() const { return m_glitches; }
    int orphansSilenced() const { return m_orphansSilenced; }

    // Channels hand their events here; they go to the owner.
    void emitEvent(const EngineEvent& event);
    // A channel leaves the registry when it is disposed.
    void forget(const Channel* channel);

private:
    AudioContext& m_ctx;
    TimerService& m_timers;
    EventHandler m_onEvent;
    WallClock m_now;
    QHash<QString, std::shared_ptr<Channel>> m_channels;
    std::vector<std::shared_ptr<Channel>> m_registry;
    int m_glitches = 0;
    int m_orphansSilenced = 0;
    TimerService::TimerId m_monitor = TimerService::kNoTimer;
    TimerService::TimerId m_service = TimerService::kNoTimer;
};

// How often the engine takes the audio thread's reports (finished sources,
// buffers to let go, tap blocks, a lost device).
inline constexpr qint64 kServiceIntervalMs = 20;

} // namespace vorn

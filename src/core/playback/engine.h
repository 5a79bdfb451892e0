#pragma once

// The mixer behind the player: the master gain every channel reaches the
// output through; the table of channels the desk addresses by key, which is
// the one record of what sounds, loads or fades out (the player's published
// rows are kept in it); every channel that exists at all (so a channel
// nobody can reach is found and silenced); and the stall monitor that counts
// moments the audio clock fell behind.
//
// Threading: GUI thread only, the monitor's timer included; the audio clock
// is read, never waited on.

#include "audio/audio_context.h"
#include "playback/channel.h"
#include "util/timer_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

// What the desk shows of a channel; the player's, kept in the table as it is.
struct ChannelRow;

// One entry of the table: a key, the latest claim on it, its channel (none
// while a play decodes), and the row the desk shows for it.
struct ChannelSlot {
    ChannelKey key;
    quint64 generation = 0;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<const ChannelRow> row;
};

struct EngineEvent {
    // Trouble: the channel could not make a sound (the mixer is full); the
    // message says so in the user's words.
    enum class Type { Glitch, Track, Ended, Trouble };
    Type type = Type::Track;
    ChannelKey channel;
    const Channel* source = nullptr; // the channel that spoke, to tell it from a successor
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

    // Makes a channel under its key (disposing the one that had it) and puts
    // it in the key's slot, made at the end of the table when missing.
    std::shared_ptr<Channel> channel(const ChannelOptions& options);
    // Makes a channel outside the table.
    std::shared_ptr<Channel> makeChannel(const ChannelOptions& options);
    std::shared_ptr<Channel> find(const ChannelKey& key) const;
    const std::vector<std::shared_ptr<Channel>>& registry() const { return m_registry; }

    // The table, in the order its entries were started.
    const std::vector<ChannelSlot>& table() const { return m_table; }
    const ChannelSlot* slot(const ChannelKey& key) const;
    // A new claim on the key: a generation no claim had before, held by the
    // caller until a later claim on the same key. The slot, when there is
    // one, takes it.
    quint64 claim(const ChannelKey& key);
    bool holds(const ChannelKey& key, quint64 generation) const;
    // A play's opening: claims the key and puts the row, its slot moved to
    // (or made at) the end of the table; the channel there stays until the
    // play enters its own. Gives the claim.
    quint64 open(const ChannelKey& key, std::shared_ptr<const ChannelRow> row);
    // Replaces the row of the key's slot, when there is one.
    void setRow(const ChannelKey& key, std::shared_ptr<const ChannelRow> row);
    // Disposes the slot's channel and keeps the slot (a play still loads).
    void dropChannel(const ChannelKey& key);
    // Disposes the slot's channel and removes the slot.
    void removeChannel(const ChannelKey& key);
    // Disposes every channel not in the slot of its own key; returns how many.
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
    ChannelSlot* slotOf(const ChannelKey& key);

    std::vector<ChannelSlot> m_table;
    quint64 m_lastGeneration = 0;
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

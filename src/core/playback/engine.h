#pragma once

// The mixer behind the player: the master gain every channel reaches the
// output through; the table of channels the desk addresses by key, which is
// the one record of what sounds, loads or fades out (the player's published
// rows are kept in it) and the owner of every channel: a channel that loses
// its slot to a successor while its stop still fades out moves to the
// table's retiring list and is disposed once it is silent, so no channel
// exists outside the table; and the stall monitor that counts moments the
// audio clock fell behind.
//
// One timer takes the audio thread's reports (and looks for stalls): every
// 20 ms while anything sounds, fades, is handed back or tapped, or while a
// device opens; every second while no device plays (the search for one);
// not at all on an idle desk with its device, so nothing wakes it.
//
// Threading: GUI thread only, the service timer included; the audio clock
// is read, never waited on.

#include "audio/audio_context.h"
#include "playback/channel.h"
#include "util/timer_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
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

    // Makes a channel under its key and puts it in the key's slot, made at
    // the end of the table when missing. The channel that had the slot
    // retires: stopped (over 50 ms, unless a stop already fades it) and
    // disposed once silent.
    std::shared_ptr<Channel> channel(const ChannelOptions& options);
    std::shared_ptr<Channel> find(const ChannelKey& key) const;
    // Channels that left their slot and still fade out.
    const std::vector<std::shared_ptr<Channel>>& retiring() const { return m_retiring; }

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
    bool anyPlaying() const;
    void resume();

    // Stalls are looked for once an interval while the service runs; an idle
    // stretch is never judged.
    void startMonitor(qint64 intervalMs = 1000, qint64 thresholdMs = 60, std::function<bool()> active = {});
    void stopMonitor();
    // Called after each service (the owner publishes what changed).
    void setServiced(std::function<void()> serviced) { m_serviced = std::move(serviced); }
    // Sets the service's pace from what is going on now; call after
    // starting device work from outside.
    void pace();
    // The service's period now (0: stopped).
    qint64 servicePeriodMs() const { return m_servicePeriod; }
    int glitches() const { return m_glitches; }

    // Channels hand their events here; they go to the owner.
    void emitEvent(const EngineEvent& event);
    // Disposes the retiring channels that are silent now.
    void sweepRetiring();
    // One turn of the service timer.
    void service();

private:
    AudioContext& m_ctx;
    TimerService& m_timers;
    EventHandler m_onEvent;
    WallClock m_now;
    ChannelSlot* slotOf(const ChannelKey& key);
    bool busy() const;
    void lookForStall();

    std::vector<ChannelSlot> m_table;
    quint64 m_lastGeneration = 0;
    std::vector<std::shared_ptr<Channel>> m_retiring;
    int m_glitches = 0;
    struct Monitor {
        qint64 intervalMs = 1000;
        qint64 thresholdMs = 60;
        std::function<bool()> active;
        qint64 wall = 0;
        double audio = 0;
        int suspensions = 0;
    };
    std::optional<Monitor> m_monitor;
    std::function<void()> m_serviced;
    TimerService::TimerId m_service = TimerService::kNoTimer;
    qint64 m_servicePeriod = 0;
};

// How often the engine takes the audio thread's reports (finished sources,
// buffers to let go, tap blocks, a lost device) while it is busy, and how
// often it looks for a device while none plays.
inline constexpr qint64 kServiceIntervalMs = 20;
inline constexpr qint64 kSearchIntervalMs = 1000;

} // namespace vorn

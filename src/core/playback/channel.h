#pragma once

// One strand of sound with its own volume: a playlist, a scene lane, one
// firing of a pad, the library preview. Queue mode plays decoded items one
// after another with an optional crossfade and loop; timeline mode plays
// items placed at fixed times on a timeline of a given length, optionally
// repeating. Everything is scheduled ahead on the audio clock; the channel's
// one desk timer only decides, up to 4 s early, what to schedule next, so a
// late timer never makes a gap.
//
// Threading: GUI thread only: operations, timers and events.

#include "audio/audio_context.h"
#include "playback/channel_key.h"
#include "util/timer_service.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class Engine;

// What the desk shows as playing now.
struct ItemMeta {
    QString title;
    QString artist;
    QString trackId;
    QString clipId;
    bool operator==(const ItemMeta&) const = default;
};

struct QueueItem {
    QueueItem() = default;
    QueueItem(SoundPtr s, ItemMeta m = {}, double time = 0) : sound(std::move(s)), meta(std::move(m)), at(time) {}
    // A decoded buffer is played whole.
    QueueItem(AudioBufferPtr buffer, ItemMeta m = {}, double time = 0)
        : sound(buffer ? wholeSound(std::move(buffer)) : nullptr), meta(std::move(m)), at(time) {}

    SoundPtr sound;
    ItemMeta meta;
    double at = 0; // timeline mode: start on the timeline, seconds
};

struct ChannelOptions {
    ChannelKey key;
    QString name;
    float volume = 1.0f;
    bool loop = false;
    double crossfadeS = 0;
};

struct PlayOptions {
    double fadeInS = 0;
    int startIndex = 0;
    double offset = 0;
    std::optional<double> at;
};

namespace channel {
inline constexpr double kLookAheadS = 4.0;
inline constexpr double kMinRampS = 0.02;
inline constexpr double kEndMarginS = 0.05;
inline constexpr double kStopLagS = 0.01;
inline constexpr qint64 kEndDelayMs = 20;
// A start in the middle of a waveform (a resume, a clip entered late) rises
// over this instead of stepping, so it does not click. Heard as "at once".
inline constexpr double kEntryRampS = 0.005;
// A streamed sound entered past its resident head is read from its file
// first: a queue item's start waits this long for it (a resume comes this
// much later), a timeline clip enters this much further in (it keeps its
// place on the timeline).
inline constexpr double kPrimeLeadS = 0.15;
} // namespace channel

// What a channel says when the mixer has no room for another sound.
inline constexpr const char* kTooManySounds = "Too many sounds at once";

class Channel : public std::enable_shared_from_this<Channel> {
public:
    // Made through the engine (Engine::channel), whose table owns it.
    Channel(Engine& engine, ChannelOptions options);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const ChannelKey& key() const { return m_key; }
    const QString& name() const { return m_name; }
    bool loop() const { return m_loop; }
    double crossfadeS() const { return m_crossfadeS; }
    bool playing() const { return m_playing; }
    bool paused() const { return m_paused.has_value(); }
    bool disposed() const { return m_disposed; }
    // The audio-clock time by which every sound it let go has faded to
    // nothing; now or earlier when none is fading.
    double silentAt() const;
    bool timelineMode() const { return m_timeline.has_value(); }
    int index() const { return m_index; }
    const std::vector<QueueItem>& queue() const { return m_queue; }
    // The item sounding now (queue mode) or the first item (timeline mode).
    std::optional<ItemMeta> currentMeta() const;

    double position() const;
    double duration() const;
    float volume() const;
    // The meter: the highest sample after the channel's level since the last take.
    float takePeak() { return m_strip ? m_strip->takePeak() : 0.0f; }
    double timelinePosition() const;

    void setVolume(float level, double rampS = 0.05);
    void load(std::vector<QueueItem> items);
    void replace(std::vector<QueueItem> items, std::optional<bool> loop = std::nullopt,
                 std::optional<double> crossfadeS = std::nullopt);
    void play(const PlayOptions& options = {});
    void loadTimeline(std::vector<QueueItem> items, double length = 0, bool loop = false);
    void pause(double fadeS = 0.08);
    void resume(double fadeS = 0.08);
    void stop(double fadeS = 0.3);
    void skip();
    void dispose();

private:
    struct Voice {
        std::unique_ptr<BufferSource> source; // null in timeline mode
        SoundPtr sound;
        ItemMeta meta;
        double startedAt = 0;
        int index = 0;
        double offset = 0;
    };
    // An item fading out (crossfade, skip) or scheduled to: still heard
    // until `endsAt`, so stop, pause, skip and dispose reach it too.
    struct Retired {
        std::unique_ptr<BufferSource> source;
        SoundPtr sound;
        ItemMeta meta;
        double startedAt = 0;
        double offset = 0;
        int index = 0;
        double retireAt = 0; // its fade-out begins
        double rampEnd = 0;  // and reaches 0
    };
    struct Placed {
        std::unique_ptr<BufferSource> source;
        QueueItem item;
        double startAt = 0;
    };
    struct Timeline {
        double length = 0;
        bool loop = false;
        double start = 0;
        std::vector<Placed> sources;
    };
    struct PausePoint {
        int index = 0;
        double offset = 0;
    };

    double now() const;
    std::optional<int> nextIndex(int i) const;
    void setTimer(double atClock, std::function<void()> action);
    void setTimerMs(qint64 ms, std::function<void()> action);
    void cancelTimer();
    // False when the mixer had no room for it.
    bool startItem(int n, double t, double fadeIn, double offset);
    void armSuccessor();
    void scheduleSuccessor(double due, double crossfade);
    void retire(Voice& voice, double at, double over);
    // Fades a retired item out from now over `over`, unless it is already
    // on its way down and gets there sooner.
    void hurryRetired(Retired& r, double t, double over);
    void forgetEndedRetired();
    // The item still heard while the successor waits for its start: the
    // latest retired one whose fade-out has not begun. Null otherwise.
    Retired* heardBeforeSuccessor();
    void fadeOutCurrent(double fadeS);
    void fadeOutTimeline(double fadeS);
    void placePass(double t, double offset);
    void emitTrack(int index, const ItemMeta& meta);
    void emitEnded();
    void emitTrouble(const QString& message);
    void endAfter(double clockTime);

    Engine& m_engine;
    AudioContext& m_ctx;
    TimerService& m_timers;
    ChannelKey m_key;
    QString m_name;
    bool m_loop;
    double m_crossfadeS;
    std::unique_ptr<ChannelStrip> m_strip;
    bool m_disposed = false;
    std::vector<QueueItem> m_queue;
    int m_index = -1;
    std::optional<Voice> m_current;
    std::vector<Retired> m_retired;
    double m_fadeEnds = 0; // the latest end of a stop's fade
    TimerService::TimerId m_timer = TimerService::kNoTimer;
    bool m_playing = false;
    std::optional<PausePoint> m_paused;
    std::optional<Timeline> m_timeline;
    // Where the sound was when a stop began: it goes on while it fades.
    struct Fading {
        double position = 0;
        double at = 0;
        double duration = 0;
    };
    std::optional<Fading> m_fading;
};

} // namespace vorn

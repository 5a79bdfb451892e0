#pragma once

// The desk's one playback service. Every view, shortcut, MIDI pad and remote
// goes through it: it makes the audio context, the mixer engine and the
// decoded-audio caches the first time sound is needed, plans a play from the
// library (play_plan.h), decodes its files, starts it on a channel under its
// key, pauses, resumes, stops and levels channels, keeps sounding playlists
// in step with the library, and publishes one PlayerState after every
// change. The rows it publishes are those kept in the engine's table.
//
// Threading: GUI thread. Plays wait on decoding (the decode pool), the first
// also on the output device (opened on a worker), and resume here; the table's claims decide between overlapping plays and stops of one
// key.

#include "library/library_document.h"
#include "playback/buffer_cache.h"
#include "playback/engine.h"
#include "playback/play_plan.h"
#include "playback/player_state.h"
#include "playback/sound_readings.h"
#include "util/observable.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

struct PlayResult {
    int played = 0;
    std::vector<Trouble> problems;
    bool superseded = false;
};

// How long a first play waits for the output device to open.
inline constexpr int kOutputWaitMs = 2000;
inline constexpr std::size_t kMaxPadVoices = 4;

inline constexpr std::size_t kMainCacheBytes = std::size_t(256) << 20;
inline constexpr std::size_t kPadsCacheBytes = std::size_t(384) << 20;

class Player : public QObject, public Observable<PlayerState>, public SoundReadings {
    Q_OBJECT
public:
    using ContextFactory = std::function<std::unique_ptr<AudioContext>()>;

    // createContext defaults to the device driver (null driver without a device).
    explicit Player(TimerService& timers, ContextFactory createContext = {}, QObject* parent = nullptr);
    ~Player() override;

    // Makes the audio side once and waits (a moment at most) for the output
    // device a worker opens; nothing when the context could not be made.
    QCoro::Task<Engine*> ensure();
    void wake();
    Engine* engine() const { return m_engine.get(); }
    AudioContext* context() const { return m_ctx.get(); }
    // Hands every 20 ms block of the master to the handler (none: stops),
    // with the service tick kept going for it. False before ensure().
    bool setTap(std::function<void(const TapBlock&)> handler);
    BufferCache* cache() const { return m_cache.get(); }
    BufferCache* padsCache() const { return m_pads.get(); }
    // Call on the first pointer or key press while `suspended`: wakes the context.
    void gesture();

    QCoro::Task<PlayResult> playPlaylist(Doc doc, Ptr<Playlist> playlist, PlaylistPlayOptions options = {});
    QCoro::Task<void> syncPlaylists(Doc doc);
    // Moves each sounding lane to its level in the library (a lane's slider,
    // a strip's fader, an undo): levels change while a scene plays.
    void followLaneLevels(const Doc& doc);
    QCoro::Task<void> playTrack(Doc doc, Ptr<Track> track, TrackPlayOptions options);
    QCoro::Task<void> preview(Doc doc, Ptr<Track> track);
    // Opens every lane, decodes every file of the scene together, then
    // enters every lane at once against one common start 50 ms ahead.
    QCoro::Task<void> playScene(Doc doc, Ptr<Scene> scene);
    // One lane of track clips on a timeline channel.
    QCoro::Task<void> playLane(Doc doc, Ptr<Lane> lane, LanePlayOptions options);
    // One press of a pad: a voice of its own, at once, by the pad's mode.
    QCoro::Task<void> playPad(Doc doc, Ptr<Pad> pad);
    // Decodes every pad's track into the pads cache, ahead of use.
    QCoro::Task<void> warmPads(Doc doc);
    // The pad's voices that are not fading, oldest first.
    std::vector<RowPtr> liveVoices(const QString& padId) const;
    void stopPreview();

    void pause(const ChannelKey& key);
    void resume(const ChannelKey& key);
    void pauseAll();
    void resumeAll();
    void setVolume(const ChannelKey& key, double level);
    void setMaster(double level);
    void skip(const ChannelKey& key);
    void stop(const ChannelKey& key, double fadeS = 1.0);
    void stopAll(double fadeS = 1.5);
    void clearTrouble();

    RowPtr row(const ChannelKey& key) const;

    // The output devices there are (looked for on a worker), and a move of
    // the output to one of them (by name; empty for the default) while sound
    // plays. The choice is the caller's to keep ("vorn:output-device"); a
    // context made later opens it. A name no longer there (the list changed
    // while it was shown) falls back to the default, and the output says so.
    QCoro::Task<std::vector<OutputDevice>> outputDevices() const;
    void chooseOutput(const QString& deviceName);

    // Meters, polled by the views (at up to 30 Hz) rather than published:
    // the highest sample since the last take of a channel (after its level)
    // and of the master (left, right; after the limiter). Zero without sound.
    float takePeak(const ChannelKey& key) override;
    std::pair<float, float> takeMasterPeak() override;
    // Read from the audio clock at the moment of asking.
    std::optional<ChannelTimes> times(const ChannelKey& key) const override;

protected:
    struct Decoded {
        std::vector<QueueItem> items;
        std::vector<Trouble> problems;
    };
    // Every item's decode, started together; awaited in order.
    std::vector<QFuture<DecodeResult>> startDecoding(const std::vector<PlannedItem>& items, BufferCache* cache);
    QCoro::Task<Decoded> finishDecoding(const std::vector<PlannedItem>& items,
                                        std::vector<QFuture<DecodeResult>> jobs);
    // The items of a queue still being prepared join it in order as each is
    // ready, as long as the claim holds; one that fails is skipped with its trouble.
    // syncGen: the key's sync generation when the play began; a sync since
    // then has the queue, and the rest joins no more.
    void joinQueue(ChannelKey key, quint64 claim, quint64 syncGen, std::vector<PlannedItem> items,
                   std::vector<QFuture<DecodeResult>> jobs, std::size_t i);
    // A play's opening: the old sound under the key stopped over 0.3 s, a
    // claim, the loading row at the end. Gives the claim.
    quint64 open(const ChannelPlan& plan);
    // Opens, decodes, and enters the plan unless a later claim came first.
    QCoro::Task<PlayResult> run(ChannelPlan plan);
    // Makes the channel of an opened plan from what decoded and starts it.
    PlayResult enter(const ChannelPlan& plan, Decoded decoded);
    // Trouble for a decode's failure, naming the track.
    static Trouble troubleOf(const PlannedItem& item, const DecodeResult& result);
    // A track whose file is cut short plays what it has; the trouble notes it.
    void noteCut(const Ptr<Track>& track, const SoundPtr& sound);
    // Decodes one track from a cache; the error names the track.
    QCoro::Task<std::variant<SoundPtr, Trouble>> decodeTrack(const Doc& doc, const Ptr<Track>& track,
                                                                   BufferCache* cache);
    bool holds(const ChannelKey& key, quint64 generation) const {
        return m_engine && m_engine->holds(key, generation);
    }
    void patchRow(const ChannelKey& key, const std::function<void(ChannelRow&)>& patch);
    void removeRow(const ChannelKey& key); // and its channel from the engine
    // The rows of the engine's table, published when any is not the one
    // published last.
    void publishRows();
    // The channel is done (ended, or its stop's fade is over): it leaves the
    // table unless another has taken its key; a play loading under the key
    // keeps its row.
    void release(const ChannelKey& key, const std::shared_ptr<Channel>& channel, std::optional<quint64> claim);
    void setTrouble(const Trouble& trouble);
    void onEvent(const EngineEvent& event);
    void noteSuspension();
    bool makeAudio();
    void publishOutput();

    TimerService& m_timers;
    ContextFactory m_createContext;
    QString m_outputDevice;
    std::unique_ptr<AudioContext> m_ctx;
    bool m_firstOutputSettled = false; // plays no longer wait for the device
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<BufferCache> m_cache;
    std::unique_ptr<BufferCache> m_pads;
    QHash<ChannelKey, quint64> m_syncGen;
    std::vector<TimerService::TimerId> m_stopTimers;
    std::optional<Doc> m_wantWarm; // a warm-up asked for before the audio side existed
    quint64 m_warmGen = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn

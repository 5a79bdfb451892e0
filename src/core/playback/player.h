#pragma once

// The desk's one playback service. Every view, shortcut, MIDI pad and remote
// goes through it: it makes the audio context, the mixer engine and the
// decoded-audio caches the first time sound is needed, turns library tracks
// into decoded buffers, starts playlists and tracks on channels under agreed
// ids, pauses, resumes, stops and levels them, keeps sounding playlists in
// step with the library, and publishes one PlayerState after every change.
//
// Threading: GUI thread. Plays wait on decoding (worker pool) and resume
// here; generations per channel id decide between overlapping plays and
// stops of one id.

#include "library/library_document.h"
#include "playback/buffer_cache.h"
#include "playback/engine.h"
#include "util/observable.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// A playback failure: "file-missing" or "decode-failed", with the track.
struct Trouble {
    QString reason;
    Ptr<Track> track;
    QString message;
    QString cause;
};

struct ChannelRow {
    QString id;
    QString name;
    std::optional<Icon> icon;
    float volume = 1;
    std::optional<bool> loading; // missing on pad voices and rows the audit adds
    std::optional<ItemMeta> nowPlaying;
    int index = -1;
    bool paused = false;
    qint64 position = 0;
    qint64 duration = 0;
    QString playlistId;
    QString trackId;
    bool timeline = false;
    bool repeats = false;
    QString padId;
    bool oneShot = false;
    bool preview = false;
    bool fading = false;
};

using RowPtr = std::shared_ptr<const ChannelRow>;
using Rows = std::shared_ptr<const std::vector<RowPtr>>;

struct Stall {
    qint64 gapMs = 0;
    qint64 at = 0; // ms since 1970-01-01 UTC
};

struct PlayerState {
    Rows channels = std::make_shared<const std::vector<RowPtr>>();
    double master = 1;
    int glitches = 0;
    std::optional<Stall> lastStall;
    bool ready = false;
    bool suspended = false;
    std::optional<Trouble> trouble;
    bool allPaused = false;
    int orphans = 0;
};

struct PlaylistPlayOptions {
    double fadeInS = 1.5;
    QString channelId;
    std::optional<float> volume;
    std::optional<bool> loop;
    std::optional<double> at;
    std::optional<QString> name;
};

struct PlayResult {
    int played = 0;
    std::vector<Trouble> problems;
    bool superseded = false;
};

struct TrackPlayOptions {
    QString channelId;
    float volume = 0.6f;
    bool loop = true;
    double fadeInS = 1.5;
    std::optional<Icon> icon;
};

struct LanePlayOptions {
    QString channelId;
    std::optional<double> at; // audio-clock start; none means now
    double length = 0;        // the timeline's length at least
    QString name = QStringLiteral("Lane");
};

// "sc-<scene>-<lane>"
QString laneChannelId(const QString& sceneId, const QString& laneId);
// The lane's name, else the first named item of its clips, else "Lane".
QString laneDisplayName(const LibraryDocument& doc, const Lane& lane);

inline constexpr qint64 kTickerMs = 250;
inline constexpr std::size_t kMaxPadVoices = 4;
inline constexpr const char* kPreviewId = "preview";

class Player : public QObject, public Observable<PlayerState> {
    Q_OBJECT
public:
    using ContextFactory = std::function<std::unique_ptr<AudioContext>()>;

    // createContext defaults to the device driver (null driver without a device).
    explicit Player(TimerService& timers, ContextFactory createContext = {}, QObject* parent = nullptr);
    ~Player() override;

    // Makes the audio side once; nothing when the context could not be made.
    Engine* ensure();
    void wake();
    Engine* engine() const { return m_engine.get(); }
    AudioContext* context() const { return m_ctx.get(); }
    BufferCache* cache() const { return m_cache.get(); }
    BufferCache* padsCache() const { return m_pads.get(); }
    // Call on the first pointer or key press while `suspended`: wakes the context.
    void gesture();

    QCoro::Task<PlayResult> playPlaylist(Doc doc, Ptr<Playlist> playlist, PlaylistPlayOptions options = {});
    QCoro::Task<void> syncPlaylists(Doc doc);
    QCoro::Task<void> playTrack(Doc doc, Ptr<Track> track, TrackPlayOptions options);
    QCoro::Task<void> preview(Doc doc, Ptr<Track> track);
    // Decodes every track of the scene together, then starts every lane
    // against one common start 50 ms ahead.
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

    void pause(const QString& id);
    void resume(const QString& id);
    void pauseAll();
    void resumeAll();
    void setVolume(const QString& id, double level);
    void setMaster(double level);
    void skip(const QString& id);
    void stop(const QString& id, double fadeS = 1.0);
    void stopAll(double fadeS = 1.5);
    void clearTrouble();
    int audit();

    RowPtr row(const QString& id) const;

protected:
    // Decodes one track from a cache; the error names the track.
    QCoro::Task<std::variant<AudioBufferPtr, Trouble>> decodeTrack(const Doc& doc, const Ptr<Track>& track,
                                                                   BufferCache* cache);
    quint64 claim(const QString& id);
    bool holds(const QString& id, quint64 generation) const { return m_gen.value(id) == generation; }
    void patchRow(const QString& id, const std::function<void(ChannelRow&)>& patch);
    void putRow(ChannelRow row); // replaces a row of that id, or adds it at the end
    void dropRow(const QString& id);
    void removeRow(const QString& id); // and its channel from the engine
    void setTrouble(const Trouble& trouble);
    void onEvent(const EngineEvent& event);
    void tick();
    void noteSuspension();

    TimerService& m_timers;
    ContextFactory m_createContext;
    std::unique_ptr<AudioContext> m_ctx;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<BufferCache> m_cache;
    std::unique_ptr<BufferCache> m_pads;
    TimerService::TimerId m_ticker = TimerService::kNoTimer;
    QHash<QString, quint64> m_gen;
    QHash<QString, quint64> m_syncGen;
    std::vector<TimerService::TimerId> m_stopTimers;
    std::optional<Doc> m_wantWarm; // a warm-up asked for before the audio side existed
    quint64 m_warmGen = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn

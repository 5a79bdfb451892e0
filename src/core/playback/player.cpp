#include "playback/player.h"

#include "library/library_basics.h"

#include <QCoroFuture>
#include <QDateTime>

#include <cmath>

namespace vorn {

namespace {

qint64 wholeSeconds(double s) { return qint64(std::floor(s + 0.5)); }

// "sc-<scene>-<lane>" taken apart; library ids never hold "-".
std::optional<std::pair<QString, QString>> sceneLaneOf(const QString& id) {
    if (!id.startsWith(QLatin1String("sc-")))
        return std::nullopt;
    const QStringList parts = id.mid(3).split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

} // namespace

QString laneChannelId(const QString& sceneId, const QString& laneId) {
    return QStringLiteral("sc-%1-%2").arg(sceneId, laneId);
}

QString laneDisplayName(const LibraryDocument& doc, const Lane& lane) {
    if (!lane.name.isEmpty())
        return lane.name;
    for (const auto& clip : *lane.clips) {
        QString name;
        if (clip->kind == QLatin1String("playlist")) {
            if (const auto p = findById(doc.playlists, clip->refId))
                name = p->name;
        } else if (const auto t = doc.tracks->find(clip->refId)) {
            name = t->title;
        }
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Lane");
}

Player::Player(TimerService& timers, ContextFactory createContext, QObject* parent)
    : QObject(parent), m_timers(timers), m_createContext(std::move(createContext)) {
    if (!m_createContext)
        m_createContext = [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Device); };
}

Player::~Player() {
    *m_alive = false;
    m_timers.cancel(m_ticker);
    for (auto id : m_stopTimers)
        m_timers.cancel(id);
    m_engine.reset(); // disposes every channel before the context goes
}

Engine* Player::ensure() {
    if (m_engine) {
        m_engine->resume();
        noteSuspension();
        return m_engine.get();
    }
    m_ctx = m_createContext();
    if (!m_ctx)
        return nullptr;
    m_engine = std::make_unique<Engine>(*m_ctx, m_timers, [this](const EngineEvent& e) { onEvent(e); });
    m_cache = std::make_unique<BufferCache>(12);
    m_pads = std::make_unique<BufferCache>(64);
    m_engine->startMonitor(1000, 60, [this] { return m_engine->anyPlaying(); });
    m_engine->resume();
    publish([](PlayerState& s) { s.ready = true; });
    noteSuspension();
    m_ticker = m_timers.every(kTickerMs, [this] { tick(); });
    if (m_wantWarm) {
        const Doc doc = *m_wantWarm;
        warmPads(doc); // runs on by itself
    }
    return m_engine.get();
}

void Player::wake() { ensure(); }

void Player::noteSuspension() {
    const bool suspended = m_ctx && !m_ctx->running();
    if (suspended != state().suspended)
        publish([&](PlayerState& s) { s.suspended = suspended; });
}

void Player::gesture() {
    if (!m_engine || !state().suspended)
        return;
    m_engine->resume();
    noteSuspension();
}

quint64 Player::claim(const QString& id) { return ++m_gen[id]; }

RowPtr Player::row(const QString& id) const {
    for (const auto& r : *state().channels)
        if (r->id == id)
            return r;
    return nullptr;
}

void Player::patchRow(const QString& id, const std::function<void(ChannelRow&)>& patch) {
    const auto& rows = *state().channels;
    auto next = std::make_shared<std::vector<RowPtr>>(rows);
    bool found = false;
    for (auto& r : *next) {
        if (r->id == id) {
            auto copy = std::make_shared<ChannelRow>(*r);
            patch(*copy);
            r = copy;
            found = true;
        }
    }
    if (found)
        publish([&](PlayerState& s) { s.channels = next; });
}

void Player::putRow(ChannelRow row) {
    auto next = std::make_shared<std::vector<RowPtr>>();
    for (const auto& r : *state().channels)
        if (r->id != row.id)
            next->push_back(r);
    next->push_back(std::make_shared<const ChannelRow>(std::move(row)));
    publish([&](PlayerState& s) { s.channels = next; });
}

void Player::dropRow(const QString& id) {
    if (id.startsWith(QLatin1String("pad-")))
        m_gen.remove(id); // a voice's id is never used again
    if (!row(id))
        return;
    auto next = std::make_shared<std::vector<RowPtr>>();
    for (const auto& r : *state().channels)
        if (r->id != id)
            next->push_back(r);
    publish([&](PlayerState& s) { s.channels = next; });
}

void Player::removeRow(const QString& id) {
    if (m_engine)
        m_engine->removeChannel(id);
    dropRow(id);
}

void Player::setTrouble(const Trouble& trouble) {
    publish([&](PlayerState& s) { s.trouble = trouble; });
}

void Player::clearTrouble() {
    if (state().trouble)
        publish([](PlayerState& s) { s.trouble.reset(); });
}

QCoro::Task<std::variant<AudioBufferPtr, Trouble>> Player::decodeTrack(const Doc& doc, const Ptr<Track>& track,
                                                                       BufferCache* cache) {
    const auto path = trackPath(*doc, *track);
    if (!path)
        co_return Trouble{QStringLiteral("file-missing"), track, QStringLiteral("no path"), QString()};
    const DecodeResult result = co_await cache->get(*path);
    if (const auto* error = std::get_if<DecodeError>(&result)) {
        co_return Trouble{error->reason.isEmpty() ? QStringLiteral("decode-failed") : error->reason, track,
                          error->message, error->cause};
    }
    co_return std::get<AudioBufferPtr>(result);
}

QCoro::Task<PlayResult> Player::playPlaylist(Doc doc, Ptr<Playlist> playlist, PlaylistPlayOptions o) {
    const auto alive = m_alive;
    Engine* engine = ensure();
    if (!engine || !playlist)
        co_return PlayResult{};
    const QString id = o.channelId.isEmpty() ? QStringLiteral("pl-") + playlist->id : o.channelId;
    if (row(id))
        stop(id, 0.3);
    const quint64 gen = claim(id);
    const float level = o.volume.value_or(float(playlist->level()));
    const QString name = o.name.value_or(playlist->name);
    ChannelRow r;
    r.id = id;
    r.playlistId = playlist->id;
    r.name = name;
    r.icon = playlist->icon;
    r.volume = level;
    r.loading = true;
    putRow(r);

    std::vector<QueueItem> items;
    PlayResult result;
    for (const QString& trackId : playlist->trackIds) {
        const auto track = doc->tracks->find(trackId);
        if (!track)
            continue; // not in the library: passed over without a word
        const auto decoded = co_await decodeTrack(doc, track, m_cache.get());
        if (!*alive)
            co_return PlayResult{};
        if (const auto* buffer = std::get_if<AudioBufferPtr>(&decoded))
            items.push_back({*buffer, ItemMeta{track->title, track->artist, track->id, {}}, 0});
        else
            result.problems.push_back(std::get<Trouble>(decoded));
    }
    if (!holds(id, gen)) {
        result.superseded = true;
        co_return result;
    }
    if (!result.problems.empty())
        setTrouble(result.problems.front());
    if (items.empty()) {
        removeRow(id);
        co_return result;
    }
    auto channel = m_engine->channel({id, name, level, o.loop.value_or(playlist->loop), playlist->crossfade()});
    result.played = int(items.size());
    channel->load(std::move(items));
    channel->play({o.fadeInS, 0, 0, o.at});
    if (!channel->playing()) { // no room in the mixer: the trouble says so
        removeRow(id);
        result.played = 0;
        co_return result;
    }
    patchRow(id, [](ChannelRow& row) { row.loading = false; });
    co_return result;
}

QCoro::Task<void> Player::syncPlaylists(Doc doc) {
    const auto alive = m_alive;
    if (!m_engine)
        co_return;
    const Rows rows = state().channels;
    for (const RowPtr& r : *rows) {
        if (r->playlistId.isEmpty() || r->loading.value_or(false))
            continue;
        const auto playlist = findById(doc->playlists, r->playlistId);
        auto channel = m_engine->find(r->id);
        if (!playlist || !channel)
            continue;
        bool loop = playlist->loop;
        if (const auto sceneLane = sceneLaneOf(r->id)) {
            if (const auto lane = findLane(*doc, sceneLane->first, sceneLane->second); lane && lane->loop)
                loop = *lane->loop;
        }
        const double crossfade = playlist->crossfade();
        QStringList wanted;
        for (const QString& t : playlist->trackIds)
            if (doc->tracks->contains(t))
                wanted << t;
        QStringList present;
        for (const auto& item : channel->queue())
            present << item.meta.trackId;
        const bool same = present == wanted;
        if (same && channel->loop() == loop && channel->crossfadeS() == crossfade)
            continue;
        const quint64 gen = ++m_syncGen[r->id];
        std::vector<QueueItem> items;
        if (same) {
            items = channel->queue();
        } else {
            for (const QString& t : wanted) {
                std::optional<QueueItem> known;
                for (const auto& item : channel->queue())
                    if (item.meta.trackId == t)
                        known = item; // the later one of a track that stands twice
                if (known) {
                    items.push_back(*known);
                    continue;
                }
                const auto track = doc->tracks->find(t);
                const auto decoded = co_await decodeTrack(doc, track, m_cache.get());
                if (!*alive)
                    co_return;
                if (const auto* buffer = std::get_if<AudioBufferPtr>(&decoded)) {
                    items.push_back({*buffer, ItemMeta{track->title, track->artist, track->id, {}}, 0});
                }
            }
        }
        if (m_syncGen.value(r->id) == gen && m_engine->find(r->id) == channel && !items.empty())
            channel->replace(std::move(items), loop, crossfade);
    }
}

QCoro::Task<void> Player::playTrack(Doc doc, Ptr<Track> track, TrackPlayOptions o) {
    const auto alive = m_alive;
    if (!ensure() || !track)
        co_return;
    const QString id = o.channelId;
    if (row(id))
        stop(id, 0.3);
    const quint64 gen = claim(id);
    ChannelRow r;
    r.id = id;
    r.trackId = track->id;
    r.name = track->title;
    r.icon = o.icon ? o.icon : (track->cover ? std::optional<Icon>(Icon::ofImage(*track->cover)) : std::nullopt);
    r.volume = o.volume;
    r.loading = true;
    putRow(r);
    const auto decoded = co_await decodeTrack(doc, track, m_cache.get());
    if (!*alive)
        co_return;
    if (const auto* trouble = std::get_if<Trouble>(&decoded)) {
        if (holds(id, gen)) {
            setTrouble(*trouble);
            removeRow(id);
        }
        co_return;
    }
    if (!holds(id, gen))
        co_return;
    auto channel = m_engine->channel({id, track->title, o.volume, o.loop, 0});
    channel->load({{std::get<AudioBufferPtr>(decoded), ItemMeta{track->title, track->artist, track->id, {}}, 0}});
    channel->play({o.fadeInS, 0, 0, std::nullopt});
    if (!channel->playing()) {
        removeRow(id);
        co_return;
    }
    patchRow(id, [](ChannelRow& row) { row.loading = false; });
}

QCoro::Task<void> Player::preview(Doc doc, Ptr<Track> track) {
    if (!track)
        co_return;
    const QString id = QString::fromLatin1(kPreviewId);
    if (const auto current = row(id)) {
        if (current->trackId == track->id) {
            if (current->loading.value_or(false))
                co_return;
            if (current->paused)
                resume(id);
            else
                pause(id);
            co_return;
        }
        stop(id, 0.1);
    }
    // A named value, not a temporary, goes into the awaited call (GCC 12
    // destroys temporaries in a co_await argument twice).
    const TrackPlayOptions options{id, 0.9f, false, 0, std::nullopt};
    co_await playTrack(doc, track, options);
    if (const auto now = row(id); now && now->trackId == track->id)
        patchRow(id, [](ChannelRow& r) { r.preview = true; });
}

QCoro::Task<void> Player::playScene(Doc doc, Ptr<Scene> scene) {
    const auto alive = m_alive;
    if (!ensure() || !scene)
        co_return;
    const double length = sceneLength(*doc, *scene);
    // Every track the scene uses, decoded together so the lanes find them ready.
    QStringList ids;
    for (const auto& lane : *scene->lanes) {
        for (const auto& clip : *lane->clips) {
            if (clip->kind == QLatin1String("playlist")) {
                if (const auto p = findById(doc->playlists, clip->refId))
                    ids << p->trackIds;
            } else {
                ids << clip->refId;
            }
        }
    }
    ids.removeDuplicates();
    std::vector<QFuture<DecodeResult>> jobs;
    for (const QString& id : ids) {
        const auto track = doc->tracks->find(id);
        if (!track)
            continue;
        if (const auto path = trackPath(*doc, *track))
            jobs.push_back(m_cache->get(*path));
    }
    for (auto& job : jobs) {
        co_await job; // failures are met again by the lanes
        if (!*alive)
            co_return;
    }
    const double start = m_ctx->currentTime() + 0.05;
    for (const auto& lane : *scene->lanes) {
        const QString id = laneChannelId(scene->id, lane->id);
        const QString name = laneDisplayName(*doc, *lane);
        const auto playlistClip = std::find_if(lane->clips->begin(), lane->clips->end(),
                                               [](const Ptr<Clip>& c) { return c->kind == QLatin1String("playlist"); });
        if (playlistClip != lane->clips->end()) {
            const auto playlist = findById(doc->playlists, (*playlistClip)->refId);
            if (!playlist)
                continue;
            PlaylistPlayOptions options;
            options.channelId = id;
            if (lane->volume)
                options.volume = float(*lane->volume);
            options.loop = lane->loop;
            options.at = start + (*playlistClip)->at;
            options.name = name;
            co_await playPlaylist(doc, playlist, options);
        } else {
            const LanePlayOptions options{id, start, length, name};
            co_await playLane(doc, lane, options);
        }
        if (!*alive)
            co_return;
    }
}

QCoro::Task<void> Player::playLane(Doc doc, Ptr<Lane> lane, LanePlayOptions o) {
    const auto alive = m_alive;
    if (!ensure() || !lane)
        co_return;
    const QString id = o.channelId;
    if (row(id))
        stop(id, 0.3);
    const quint64 gen = claim(id);
    const float level = float(lane->volume.value_or(0.6));
    const bool loop = lane->loop.value_or(false);
    ChannelRow r;
    r.id = id;
    r.timeline = true;
    r.repeats = loop;
    r.name = o.name;
    r.volume = level;
    r.loading = true;
    putRow(r);

    std::vector<QueueItem> items;
    std::optional<Trouble> failure;
    for (const auto& clip : *lane->clips) {
        const auto track = doc->tracks->find(clip->refId);
        if (!track)
            continue;
        const auto decoded = co_await decodeTrack(doc, track, m_cache.get());
        if (!*alive)
            co_return;
        if (const auto* buffer = std::get_if<AudioBufferPtr>(&decoded))
            items.push_back({*buffer, ItemMeta{track->title, track->artist, track->id, clip->id}, clip->at});
        else if (!failure)
            failure = std::get<Trouble>(decoded);
    }
    if (!holds(id, gen))
        co_return;
    if (failure)
        setTrouble(*failure);
    if (items.empty()) {
        removeRow(id);
        co_return;
    }
    auto channel = m_engine->channel({id, o.name, level, loop, 0});
    channel->loadTimeline(std::move(items), o.length, loop);
    channel->play({0, 0, 0, o.at});
    if (!channel->playing()) {
        removeRow(id);
        co_return;
    }
    patchRow(id, [](ChannelRow& row) { row.loading = false; });
}

std::vector<RowPtr> Player::liveVoices(const QString& padId) const {
    std::vector<RowPtr> out;
    for (const auto& r : *state().channels)
        if (r->padId == padId && !r->fading)
            out.push_back(r);
    return out;
}

QCoro::Task<void> Player::playPad(Doc doc, Ptr<Pad> pad) {
    const auto alive = m_alive;
    if (!ensure() || !pad)
        co_return;
    const auto track = doc->tracks->find(pad->trackId);
    if (!track)
        co_return; // the track left the library: the press does nothing
    const QString mode = pad->mode;
    if (mode == QLatin1String("hold")) {
        const auto live = liveVoices(pad->id);
        if (!live.empty()) {
            for (const auto& v : live)
                stop(v->id, 0.1);
            co_return;
        }
    }
    const auto decoded = co_await decodeTrack(doc, track, m_pads.get());
    if (!*alive)
        co_return;
    if (const auto* trouble = std::get_if<Trouble>(&decoded)) {
        setTrouble(*trouble);
        co_return;
    }
    const auto& buffer = std::get<AudioBufferPtr>(decoded);
    // The decode may have taken a while: look at the voices again.
    const auto live = liveVoices(pad->id);
    if (mode == QLatin1String("restart")) {
        for (const auto& v : live)
            stop(v->id, 0.05);
    } else if (live.size() >= kMaxPadVoices) {
        for (std::size_t i = 0; i + (kMaxPadVoices - 1) < live.size(); ++i)
            stop(live[i]->id, 0.05);
    }
    const QString id = QStringLiteral("pad-%1-%2").arg(pad->id, newId());
    const float level = float(pad->level());
    ChannelRow r;
    r.id = id;
    r.padId = pad->id;
    r.name = pad->name;
    r.icon = pad->icon;
    r.volume = level;
    r.nowPlaying = ItemMeta{pad->name, {}, {}, {}};
    r.oneShot = true;
    r.index = 0;
    r.duration = wholeSeconds(buffer->duration());
    auto channel = m_engine->channel({id, pad->name, level, false, 0});
    channel->load({{buffer, ItemMeta{pad->name, {}, {}, {}}, 0}});
    channel->play(); // now, from the start, at full level
    if (!channel->playing()) {
        m_engine->removeChannel(id);
        co_return;
    }
    putRow(r);
}

QCoro::Task<void> Player::warmPads(Doc doc) {
    const auto alive = m_alive;
    if (!m_engine) {
        m_wantWarm = doc;
        co_return;
    }
    m_wantWarm.reset();
    const quint64 gen = ++m_warmGen;
    const auto board = doc->board;
    for (const auto& pad : *board) {
        if (m_warmGen != gen)
            co_return; // a newer warm-up has begun
        const auto track = doc->tracks->find(pad->trackId);
        if (!track)
            continue;
        if (const auto path = trackPath(*doc, *track)) {
            auto job = m_pads->get(*path);
            co_await job;
            if (!*alive)
                co_return;
        }
    }
}

void Player::stopPreview() { stop(QString::fromLatin1(kPreviewId), 0.15); }

void Player::pause(const QString& id) {
    auto channel = m_engine ? m_engine->find(id) : nullptr;
    if (!channel || channel->paused())
        return;
    channel->pause(0.08);
    patchRow(id, [](ChannelRow& r) { r.paused = true; });
}

void Player::resume(const QString& id) {
    auto channel = m_engine ? m_engine->find(id) : nullptr;
    if (!channel || !channel->paused())
        return;
    channel->resume(0.08);
    patchRow(id, [](ChannelRow& r) { r.paused = false; });
}

void Player::pauseAll() {
    std::optional<AudioBatch> batch;
    if (m_ctx)
        batch.emplace(*m_ctx);
    const Rows rows = state().channels;
    for (const auto& r : *rows)
        if (!r->oneShot)
            pause(r->id);
    publish([](PlayerState& s) { s.allPaused = true; });
}

void Player::resumeAll() {
    std::optional<AudioBatch> batch;
    if (m_ctx)
        batch.emplace(*m_ctx);
    const Rows rows = state().channels;
    for (const auto& r : *rows)
        resume(r->id);
    publish([](PlayerState& s) { s.allPaused = false; });
}

void Player::setVolume(const QString& id, double level) {
    if (auto channel = m_engine ? m_engine->find(id) : nullptr)
        channel->setVolume(float(level), 0.05);
    patchRow(id, [level](ChannelRow& r) { r.volume = float(level); });
}

void Player::setMaster(double level) {
    if (m_engine)
        m_engine->setMasterVolume(float(level));
    publish([level](PlayerState& s) { s.master = level; });
}

void Player::skip(const QString& id) {
    if (auto channel = m_engine ? m_engine->find(id) : nullptr)
        channel->skip();
}

void Player::stop(const QString& id, double fadeS) {
    const quint64 gen = claim(id);
    auto channel = m_engine ? m_engine->find(id) : nullptr;
    if (!channel) {
        dropRow(id); // still loading, or stale: the claim makes a running play give up
        return;
    }
    channel->stop(fadeS);
    patchRow(id, [](ChannelRow& r) { r.fading = true; });
    auto timer = std::make_shared<TimerService::TimerId>(TimerService::kNoTimer);
    *timer = m_timers.after(qint64(fadeS * 1000) + 50, [this, id, gen, channel, timer] {
        std::erase(m_stopTimers, *timer);
        if (m_engine->find(id) != channel) {
            channel->dispose(); // a new play has taken the id
            return;
        }
        m_engine->removeChannel(id);
        if (holds(id, gen))
            dropRow(id);
    });
    m_stopTimers.push_back(*timer);
}

void Player::stopAll(double fadeS) {
    std::optional<AudioBatch> batch;
    if (m_ctx)
        batch.emplace(*m_ctx);
    const Rows rows = state().channels;
    for (const auto& r : *rows)
        stop(r->id, fadeS);
    publish([](PlayerState& s) { s.allPaused = false; });
}

int Player::audit() {
    if (!m_engine)
        return 0;
    const int n = m_engine->audit();
    const Rows rows = state().channels;
    auto next = std::make_shared<std::vector<RowPtr>>();
    bool changed = false;
    for (const auto& r : *rows) {
        if (!r->loading.value_or(false) && !m_engine->find(r->id)) {
            changed = true;
            continue;
        }
        next->push_back(r);
    }
    for (const auto& channel : m_engine->registry()) {
        if (m_engine->find(channel->id()) != channel || !channel->playing())
            continue;
        const bool hasRow = std::any_of(rows->begin(), rows->end(), [&](const RowPtr& r) { return r->id == channel->id(); });
        if (hasRow)
            continue;
        ChannelRow r;
        r.id = channel->id();
        r.name = channel->name().isEmpty() ? channel->id() : channel->name();
        r.volume = channel->volume();
        r.nowPlaying = ItemMeta{r.name, {}, {}, {}};
        r.index = channel->index();
        r.paused = channel->paused();
        next->push_back(std::make_shared<const ChannelRow>(std::move(r)));
        changed = true;
    }
    if (n > 0 || changed) {
        const int orphans = m_engine->orphansSilenced();
        publish([&](PlayerState& s) {
            s.channels = next;
            s.orphans = orphans;
        });
    }
    return n;
}

void Player::tick() {
    audit();
    const Rows rows = state().channels;
    if (rows->empty())
        return;
    auto next = std::make_shared<std::vector<RowPtr>>(*rows);
    bool changed = false;
    for (auto& r : *next) {
        const auto channel = m_engine->find(r->id);
        if (!channel)
            continue;
        const qint64 position = wholeSeconds(channel->position());
        const qint64 duration = wholeSeconds(channel->duration());
        if (position == r->position && duration == r->duration)
            continue;
        auto copy = std::make_shared<ChannelRow>(*r);
        copy->position = position;
        copy->duration = duration;
        r = copy;
        changed = true;
    }
    if (changed)
        publish([&](PlayerState& s) { s.channels = next; });
}

void Player::onEvent(const EngineEvent& e) {
    switch (e.type) {
    case EngineEvent::Type::Glitch: {
        const int glitches = state().glitches + 1; // the engine counted it as it emitted it
        const Stall stall{e.gapMs, QDateTime::currentMSecsSinceEpoch()};
        publish([&](PlayerState& s) {
            s.glitches = glitches;
            s.lastStall = stall;
        });
        break;
    }
    case EngineEvent::Type::Track:
        patchRow(e.channelId, [&](ChannelRow& r) {
            r.nowPlaying = e.meta;
            r.index = e.index;
        });
        break;
    case EngineEvent::Type::Ended:
        // The channel that ended is held by whoever called into it, so it can go now.
        removeRow(e.channelId);
        break;
    case EngineEvent::Type::Trouble: setTrouble(Trouble{QStringLiteral("unknown"), nullptr, e.message, QString()}); break;
    }
}

} // namespace vorn

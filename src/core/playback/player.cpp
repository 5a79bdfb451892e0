/*
 * Carries out plans: it makes the audio on first use, decodes files, starts channels and publishes
 * what the desk shows. A play goes through open, which claims the key and shows a loading row,
 * then waits for its files, and enters its channel only if it still holds the claim; a stop or a
 * newer play takes a new claim, which makes the older one give up. Rows live in the engine's table
 * and reach the published state through publishRows. Because coroutines can outlast the player,
 * those that touch it after a decode keep a copy of m_alive to look at first.
 */
#include "playback/player.h"

#include "util/background.h"

#include "audio/decoder.h"

#include "library/library_basics.h"
#include "util/ids.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vorn {

namespace {

// A track whose folder is no longer in the library.
Trouble noPath(const Ptr<Track>& track) { return Trouble{{ProblemReason::FileMissing, QStringLiteral("no path"), {}}, track}; }

} // namespace

Player::Player(TimerService& timers, ContextFactory createContext, QObject* parent)
    : QObject(parent), m_timers(timers), m_createContext(std::move(createContext)) {
    // The device name is read when the audio is made, not here, so a choice made before the first
    // sound still counts.
    if (!m_createContext)
        m_createContext = [this] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Device, 0, m_outputDevice); };
}

// The flag falls first, so a coroutine that wakes later sees that the player is gone. The stop
// timers must be cancelled because their callbacks hold a bare pointer to it.
Player::~Player() {
    *m_alive = false;
    for (auto id : m_stopTimers)
        m_timers.cancel(id);
    m_engine.reset(); // disposes every channel before the context goes
}

// Returns false with m_engine still null when no context could be made, so the next ensure tries
// again.
bool Player::makeAudio() {
    m_ctx = m_createContext();
    if (!m_ctx)
        return false;
    m_ctx->setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
    m_ctx->setStreamTrouble([this](const QString& path, bool missing) {
        // The rest of the sound is silence; the desk says why.
        setTrouble(Trouble{{missing ? ProblemReason::FileMissing : ProblemReason::DecodeFailed,
                            (missing ? QStringLiteral("missing: ") : QStringLiteral("undecodable: ")) + path,
                            missing ? QStringLiteral("the file went away while it played")
                                    : QStringLiteral("the file changed while it played")},
                           nullptr});
    });
    (void)QtConcurrent::run(&warmDecoders); // the first file read finds them ready
    m_engine = std::make_unique<Engine>(*m_ctx, m_timers, [this](const EngineEvent& e) { onEvent(e); });
    m_cache = std::make_unique<BufferCache>(kMainCacheBytes);
    m_pads = std::make_unique<BufferCache>(kPadsCacheBytes, BufferCache::Reader{}, nullptr, std::nullopt);
    m_engine->startMonitor(1000, 60, [this] { return m_engine->anyPlaying(); });
    m_engine->setServiced([this] { publishOutput(); });
    m_engine->resume();
    publish([this](PlayerState& s) {
        s.ready = true;
        s.output = m_ctx->output();
    });
    noteSuspension();
    // Pads asked for before there was any audio are warmed now. The document is copied because
    // warmPads clears m_wantWarm as it begins.
    if (m_wantWarm) {
        const Doc doc = *m_wantWarm;
        warmPads(doc); // runs on by itself
    }
    return true;
}

// Gives the engine, made on the first call, or null when there is no audio. Every play awaits this
// before it touches m_engine or m_ctx.
QCoro::Task<Engine*> Player::ensure() {
    if (!m_engine && !makeAudio())
        co_return nullptr;
    if (!m_firstOutputSettled && !m_ctx->outputSettled().isFinished()) {
        // The device is being opened on a worker: the first sound goes to
        // it, not to the stand-in. A device that takes too long to open
        // holds nothing up for more than a moment, and later plays never
        // wait for device work (a search, a switch).
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        const QFuture<void> opened = gate->future();
        // Called by both the device and the timeout. Whichever comes first opens the gate, and the
        // check keeps the other from finishing the promise twice.
        const auto pass = [gate] {
            if (!gate->future().isFinished())
                gate->finish();
        };
        m_ctx->outputSettled().then(this, pass);
        QTimer::singleShot(kOutputWaitMs, this, pass);
        co_await opened; // never resumes once the player is gone
        m_ctx->service();
        publishOutput();
    }
    // Set even when the wait ran out, so only the first sound can be held up by a slow device.
    m_firstOutputSettled = true;
    m_engine->resume();
    noteSuspension();
    co_return m_engine.get();
}

void Player::wake() { ensure(); }

// False means that there is no audio yet and the handler was not kept; the caller has to ask again
// later.
bool Player::setTap(std::function<void(const TapBlock&)> handler) {
    if (!m_ctx || !m_engine)
        return false;
    m_ctx->setTap(std::move(handler));
    m_engine->pace(); // a resting engine services its reports again
    return true;
}

// Runs after every turn of the service, up to 50 times a second, so it publishes only a real
// change.
void Player::publishOutput() {
    if (const OutputInfo output = m_ctx->output(); !(output == state().output))
        publish([&](PlayerState& s) { s.output = output; });
}

QCoro::Task<std::vector<OutputDevice>> Player::outputDevices() const {
    co_return co_await QtConcurrent::run(&listOutputDevices);
}

// Without a context this counts as not suspended, so nothing asks the user for a gesture before
// there is audio.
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

// Null without an engine, without a slot, or while a slot has no row yet.
RowPtr Player::row(const ChannelKey& key) const {
    if (!m_engine)
        return nullptr;
    const ChannelSlot* slot = m_engine->slot(key);
    return slot ? slot->row : nullptr;
}

void Player::chooseOutput(const QString& deviceName) {
    // Kept before the check below, so a choice made without audio is there for the default factory
    // to read.
    m_outputDevice = deviceName;
    if (!m_ctx)
        return;
    m_ctx->switchOutput(deviceName);
    m_engine->pace(); // the device is opened on a worker; the service takes it
    publishOutput();
}

float Player::takePeak(const ChannelKey& key) {
    const auto channel = m_engine ? m_engine->find(key) : nullptr;
    return channel ? channel->takePeak() : 0.0f;
}

std::pair<float, float> Player::takeMasterPeak() { return m_ctx ? m_ctx->takeMasterPeak() : std::pair<float, float>{}; }

std::optional<ChannelTimes> Player::times(const ChannelKey& key) const {
    const auto channel = m_engine ? m_engine->find(key) : nullptr;
    if (!channel)
        return std::nullopt;
    return ChannelTimes{channel->position(), channel->duration()};
}

void Player::publishRows() {
    auto next = std::make_shared<std::vector<RowPtr>>();
    if (m_engine) {
        next->reserve(m_engine->table().size());
        for (const ChannelSlot& slot : m_engine->table())
            if (slot.row)
                next->push_back(slot.row);
    }
    // This compares pointers, not contents. A changed row must therefore be a new object; one
    // edited in place would never be published.
    if (*next == *state().channels)
        return;
    publish([&](PlayerState& s) { s.channels = std::move(next); });
}

// Works on a copy, since the published state still shares the current row. A key without a row is
// left alone, so a late event cannot bring back a row that was removed.
void Player::patchRow(const ChannelKey& key, const std::function<void(ChannelRow&)>& patch) {
    const RowPtr current = row(key);
    if (!current)
        return;
    auto copy = std::make_shared<ChannelRow>(*current);
    patch(*copy);
    m_engine->setRow(key, std::move(copy));
    publishRows();
}

// Removing the slot also disposes its channel at once, without a fade. Callers that want a fade go
// through stop.
void Player::removeRow(const ChannelKey& key) {
    if (!m_engine)
        return;
    m_engine->removeChannel(key);
    publishRows();
}

// Lets a channel go once its stop has faded out (with the stop's claim) or it has ended by itself
// (without one). The slot may have changed hands since, so the channel and the claim are checked
// apart: the first says whose sound is in the slot, the second whose row it is.
void Player::release(const ChannelKey& key, const std::shared_ptr<Channel>& channel, std::optional<quint64> claim) {
    const ChannelSlot* slot = m_engine->slot(key);
    if (!slot || slot->channel != channel) {
        channel->dispose(); // another has taken the key, or an earlier stop let it go
        // Reached when a key is stopped twice. The first timer no longer holds the claim, so it
        // drops the channel and leaves the row; the second finds the slot empty, holds the claim
        // and removes the row.
        if (slot && !slot->channel && claim && holds(key, *claim))
            removeRow(key);
        return;
    }
    // A channel that ended by itself brings no claim, so the loading mark is what tells that a new
    // play is waiting under the key.
    const bool loading = slot->row && slot->row->loading.value_or(false);
    if ((claim && holds(key, *claim)) || (!claim && !loading))
        removeRow(key);
    else
        m_engine->dropChannel(key); // a play loading under the key keeps its row
}

void Player::setTrouble(const Trouble& trouble) {
    publish([&](PlayerState& s) { s.trouble = trouble; });
}

void Player::clearTrouble() {
    if (state().trouble)
        publish([](PlayerState& s) { s.trouble.reset(); });
}

// The result must hold a Problem, as std::get throws otherwise. An unknown reason becomes a failed
// decode, so the desk has something to say.
Trouble Player::troubleOf(const PlannedItem& item, const DecodeResult& result) {
    Trouble trouble{std::get<Problem>(result), item.track};
    if (trouble.reason == ProblemReason::Unknown)
        trouble.reason = ProblemReason::DecodeFailed;
    return trouble;
}

// A sound cut short still plays; this only tells the user, for instance "12.3 s of 60.0 s could be
// read". Without a claimed length there is nothing to report.
void Player::noteCut(const Ptr<Track>& track, const SoundPtr& sound) {
    if (!sound || sound->claimedSeconds() <= 0)
        return;
    Trouble note{{ProblemReason::DecodeFailed, QStringLiteral("cut short"),
                  QStringLiteral("%1 s of %2 s could be read").arg(sound->duration(), 0, 'f', 1).arg(sound->claimedSeconds(), 0, 'f', 1)},
                 track};
    note.cutToS = sound->duration();
    note.claimedS = sound->claimedSeconds();
    setTrouble(note);
}

QCoro::Task<std::variant<SoundPtr, Trouble>> Player::decodeTrack(const Doc& doc, const Ptr<Track>& track,
                                                                       BufferCache* cache) {
    const auto path = trackPath(*doc, *track);
    if (!path)
        co_return noPath(track);
    const DecodeResult result = co_await cache->get(*path);
    if (std::holds_alternative<Problem>(result))
        co_return troubleOf(PlannedItem{track, path, {}, 0}, result);
    noteCut(track, std::get<SoundPtr>(result));
    co_return std::get<SoundPtr>(result);
}

// Gives one future for each item at the same index, which the callers rely on. An item without a
// path gets an empty future that must never be asked for its result.
std::vector<QFuture<DecodeResult>> Player::startDecoding(const std::vector<PlannedItem>& items, BufferCache* cache) {
    std::vector<QFuture<DecodeResult>> jobs;
    jobs.reserve(items.size());
    for (const PlannedItem& item : items)
        jobs.push_back(item.path ? cache->get(*item.path) : QFuture<DecodeResult>());
    return jobs;
}

// Waits in item order for jobs that already run, so the whole wait is about that of the slowest
// file. The items are taken by reference and read after each wait, so the caller must keep them
// alive until the task is done.
QCoro::Task<Player::Decoded> Player::finishDecoding(const std::vector<PlannedItem>& items,
                                                    std::vector<QFuture<DecodeResult>> jobs) {
    const auto alive = m_alive;
    Decoded out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlannedItem& item = items[i];
        if (!item.path) {
            out.problems.push_back(noPath(item.track));
            continue;
        }
        co_await jobs[i];
        // What is returned here is incomplete, and the caller has to check the flag itself before
        // using the player.
        if (!*alive)
            co_return out;
        const DecodeResult result = jobs[i].result();
        if (const auto* buffer = std::get_if<SoundPtr>(&result)) {
            noteCut(item.track, *buffer);
            out.items.push_back({*buffer, item.meta, item.at});
        }
        else
            out.problems.push_back(troubleOf(item, result));
    }
    co_return out;
}

// The stop comes before the new claim, so its timer finds the claim lost and cannot remove the row
// put here. The old channel keeps fading in the slot until the play enters its own or that timer
// drops it.
quint64 Player::open(const ChannelPlan& plan) {
    const ChannelKey& key = plan.row.key;
    if (row(key))
        stop(key, 0.3);
    const quint64 claim = m_engine->open(key, std::make_shared<const ChannelRow>(plan.row));
    publishRows();
    return claim;
}

// Turns decoded items into a sounding channel. The caller must have checked the claim with no wait
// in between, since this takes the key's slot without asking. Only the first problem is shown, but
// all of them are returned.
PlayResult Player::enter(const ChannelPlan& plan, Decoded decoded) {
    const ChannelKey& key = plan.row.key;
    PlayResult result;
    result.problems = std::move(decoded.problems);
    if (!result.problems.empty())
        setTrouble(result.problems.front());
    if (decoded.items.empty()) {
        removeRow(key);
        return result;
    }
    // Counted now, because the items are moved into the channel below.
    const int count = int(decoded.items.size());
    auto channel = m_engine->channel(plan.channel);
    // A timeline starts without a fade-in, whatever the plan says, as its clips have their own
    // places in time.
    if (plan.timeline) {
        channel->loadTimeline(std::move(decoded.items), plan.length, plan.channel.loop);
        channel->play({0, 0, 0, plan.at});
    } else {
        channel->load(std::move(decoded.items));
        channel->play({plan.fadeInS, 0, 0, plan.at});
    }
    if (!channel->playing()) { // no room in the mixer: the trouble says so
        removeRow(key);
        return result;
    }
    result.played = count;
    patchRow(key, [](ChannelRow& r) { r.loading = false; });
    return result;
}

// The common path for playlists, tracks and single lanes. A timeline waits for all its files; a
// queue starts with what it has and leaves the rest to joinQueue. The plan is taken by value
// because it must live in the coroutine through every wait.
QCoro::Task<PlayResult> Player::run(ChannelPlan plan) {
    const auto alive = m_alive;
    const quint64 claim = open(plan);
    // A queue's first file is made ready alone, and the others once it is
    // (or failed): they would share the processor with what the first sound
    // waits for.
    std::size_t firstOnes = plan.items.size();
    // Items without a path cost no decoding, so they are stepped over to reach the first real
    // file. If the first of four items has no path, two jobs are made: an empty one and that of
    // the second item. The min covers a queue with no path at all.
    if (!plan.timeline) {
        firstOnes = 0;
        while (firstOnes < plan.items.size() && !plan.items[firstOnes].path)
            ++firstOnes;
        firstOnes = std::min(firstOnes + 1, plan.items.size());
    }
    auto jobs = startDecoding(std::vector<PlannedItem>(plan.items.begin(), plan.items.begin() + std::ptrdiff_t(firstOnes)),
                              m_cache.get());
    // Continues from the number of jobs there are, so calling it again does nothing and the
    // indexes still match the items.
    const auto startTheRest = [&] {
        if (jobs.size() >= plan.items.size())
            return;
        auto more = startDecoding(std::vector<PlannedItem>(plan.items.begin() + std::ptrdiff_t(jobs.size()), plan.items.end()),
                                  m_cache.get());
        std::move(more.begin(), more.end(), std::back_inserter(jobs));
    };
    Decoded decoded;
    std::size_t next = plan.items.size();
    if (plan.timeline) {
        // Every clip of a timeline is placed at once.
        decoded = co_await finishDecoding(plan.items, std::move(jobs));
    } else {
        // A queue sounds as soon as its first item can: the items up to the
        // first that sounds are awaited, with whatever else is ready by then;
        // the rest join the queue in order as they get ready.
        next = 0;
        for (;;) {
            if (next >= jobs.size() || !decoded.items.empty())
                startTheRest();
            // The call above has made sure that jobs has an entry at next. The loop ends at the
            // first file that is not ready once something can sound; until then it waits, file by
            // file.
            if (next >= plan.items.size() || !(decoded.items.empty() || jobs[next].isFinished() || !plan.items[next].path))
                break;
            std::vector<PlannedItem> oneItem(1, plan.items[next]);
            std::vector<QFuture<DecodeResult>> oneJob(1, jobs[next]);
            Decoded one = co_await finishDecoding(oneItem, std::move(oneJob));
            if (!*alive)
                co_return PlayResult{};
            std::move(one.items.begin(), one.items.end(), std::back_inserter(decoded.items));
            std::move(one.problems.begin(), one.problems.end(), std::back_inserter(decoded.problems));
            ++next;
            // Once the claim is lost, waiting for more files would serve nobody.
            if (!holds(plan.row.key, claim))
                break;
        }
    }
    if (!*alive)
        co_return PlayResult{};
    // Another play or a stop took the key during the wait. The row is theirs now, so it is left
    // alone, and the problems are returned without being shown as trouble.
    if (!holds(plan.row.key, claim)) {
        PlayResult superseded;
        superseded.problems = std::move(decoded.problems);
        superseded.superseded = true;
        co_return superseded;
    }
    PlayResult result = enter(plan, std::move(decoded));
    // With five items, the first failing and the second sounding, next is 2: one item plays and
    // three are still to come, so four count as played.
    if (result.played > 0 && next < plan.items.size()) {
        // Those still being prepared count as played: they join as they get
        // ready, and one that fails then says so as the player's trouble.
        result.played += int(plan.items.size() - next);
        std::vector<PlannedItem> rest(plan.items.begin() + std::ptrdiff_t(next), plan.items.end());
        std::vector<QFuture<DecodeResult>> restJobs(jobs.begin() + std::ptrdiff_t(next), jobs.end());
        joinQueue(plan.row.key, claim, m_syncGen.value(plan.row.key), std::move(rest), std::move(restJobs), 0);
    }
    co_return result;
}

// Adds the remaining items one at a time, each step starting the next, so they join in playlist
// order even when a later file is ready first.
void Player::joinQueue(ChannelKey key, quint64 claim, quint64 syncGen, std::vector<PlannedItem> items,
                       std::vector<QFuture<DecodeResult>> jobs, std::size_t i) {
    if (i >= items.size())
        return;
    auto add = [this, key, claim, syncGen, items, jobs, i](const DecodeResult& result) mutable {
        // Only into the play that asked, while it still sounds and no sync
        // with the library has taken its queue over.
        const auto channel = m_engine->find(key);
        // A failed check ends the whole chain, not just this item, because the next step is
        // started only at the end.
        if (!holds(key, claim) || m_syncGen.value(key) != syncGen || !channel || channel->disposed())
            return;
        const PlannedItem& item = items[i];
        if (const auto* sound = std::get_if<SoundPtr>(&result)) {
            noteCut(item.track, *sound);
            auto queue = channel->queue();
            queue.push_back({*sound, item.meta, item.at});
            channel->replace(std::move(queue));
        } else {
            // Skipped, as a missing item at the start is; the trouble says why.
            setTrouble(item.path ? troubleOf(item, result) : noPath(item.track));
        }
        joinQueue(key, claim, syncGen, std::move(items), std::move(jobs), i + 1);
    };
    // The Problem passed here is only a filler: add sees the empty path and reports that instead.
    // The empty job at this index is never read.
    if (!items[i].path) {
        add(DecodeResult{Problem{}});
        return;
    }
    if (jobs[i].isFinished())
        add(jobs[i].result());
    else
        whenFinished(this, jobs[i], std::move(add));
}

QCoro::Task<PlayResult> Player::playPlaylist(Doc doc, Ptr<Playlist> playlist, PlaylistPlayOptions o) {
    // Awaited on a line of its own: a co_await inside || broke the coroutine.
    Engine* const engine = co_await ensure();
    if (!engine || !playlist)
        co_return PlayResult{};
    co_return co_await run(planPlaylist(*doc, *playlist, o));
}

// Brings sounding lanes to the level the library gives them now. Lanes that load or fade are
// passed over. The list is held in a local because setVolume publishes a new one while this loop
// runs.
void Player::followLaneLevels(const Doc& doc) {
    const Rows rows = state().channels;
    if (!doc || !rows)
        return;
    for (const RowPtr& r : *rows) {
        if (!r || r->key.kind != ChannelKey::Kind::Lane || r->fading || r->loading.value_or(false))
            continue;
        const auto lane = findLane(*doc, r->key.first, r->key.second);
        if (!lane)
            continue;
        const float level = laneLevel(*doc, *lane);
        // Differences up to 0.0005 count as none, so rounding between double and float does not
        // publish rows again and again.
        if (std::abs(level - r->volume) > 0.0005f)
            setVolume(r->key, level);
    }
}

// Fits the queues that sound to the playlists as they are now. Sounds already in a queue are used
// again and only new tracks are decoded, and the result is applied in one replace, so the channel
// never sees a half-built queue.
QCoro::Task<void> Player::syncPlaylists(Doc doc) {
    const auto alive = m_alive;
    if (!m_engine)
        co_return;
    const Rows rows = state().channels;
    for (const RowPtr& r : *rows) {
        if (r->playlistId.isEmpty() || r->loading.value_or(false))
            continue;
        const auto playlist = findById(doc->playlists, r->playlistId);
        auto channel = m_engine->find(r->key);
        if (!playlist || !channel)
            continue;
        bool loop = playlist->loop;
        if (r->key.kind == ChannelKey::Kind::Lane) {
            if (const auto lane = findLane(*doc, r->key.first, r->key.second); lane && lane->loop)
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
        // Order counts too: A, B against B, A is a change, though nothing needs decoding for it.
        const bool same = present == wanted;
        // From here the queue is this sync's: the rest of a play still
        // joining it (decodes that finish later) would add what it takes
        // again, or what the library no longer lists.
        const ChannelKey key = r->key;
        const quint64 gen = ++m_syncGen[key];
        if (same && channel->loop() == loop && channel->crossfadeS() == crossfade)
            continue;
        std::vector<QueueItem> items;
        // Only the loop or the crossfade differs, so the queue goes back as it is.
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
                // Cannot be null, as wanted holds only ids that the library has.
                const auto track = doc->tracks->find(t);
                const auto decoded = co_await decodeTrack(doc, track, m_cache.get());
                if (!*alive)
                    co_return;
                // A file that cannot be decoded is left out, and the rest of the list is still
                // applied.
                if (const auto* buffer = std::get_if<SoundPtr>(&decoded))
                    items.push_back({*buffer, ItemMeta{track->title, track->artist, track->id, {}}, 0});
            }
        }
        // The decodes may have taken long: a newer sync or another channel under the key makes
        // this result stale. An empty list is not applied either, so the channel goes on with the
        // queue it has.
        if (m_syncGen.value(key) == gen && m_engine->find(key) == channel && !items.empty())
            channel->replace(std::move(items), loop, crossfade);
    }
}

QCoro::Task<void> Player::playTrack(Doc doc, Ptr<Track> track, TrackPlayOptions o) {
    Engine* const engine = co_await ensure();
    if (!engine || !track)
        co_return;
    co_await run(planTrack(*doc, *track, o));
}

// Works as a toggle: the same track again pauses or resumes the preview, and another track
// replaces it.
QCoro::Task<void> Player::preview(Doc doc, Ptr<Track> track) {
    const auto alive = m_alive;
    if (!track)
        co_return;
    Engine* const engine = co_await ensure();
    if (!engine)
        co_return;
    const ChannelKey key = ChannelKey::preview();
    if (const auto current = row(key)) {
        if (current->trackId == track->id) {
            // A second press while the file still loads is ignored, since there is no channel yet
            // to pause.
            if (current->loading.value_or(false))
                co_return;
            if (current->paused)
                resume(key);
            else
                pause(key);
            co_return;
        }
        stop(key, 0.1);
    }
    co_await run(planPreview(*doc, *track));
    if (!*alive)
        co_return;
}

QCoro::Task<void> Player::playScene(Doc doc, Ptr<Scene> scene) {
    const auto alive = m_alive;
    Engine* const engine = co_await ensure();
    if (!engine || !scene)
        co_return;
    // Read once: every lane opened, every file of the scene decoding together.
    std::vector<ChannelPlan> plans = planScene(*doc, *scene);
    // Claims, jobs and plans share one index. All lanes are opened before the first wait, so the
    // desk shows the whole scene as loading at once.
    std::vector<quint64> claims;
    std::vector<std::vector<QFuture<DecodeResult>>> jobs;
    for (const ChannelPlan& plan : plans) {
        claims.push_back(open(plan));
        jobs.push_back(startDecoding(plan.items, m_cache.get()));
    }
    std::vector<Decoded> decoded;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // No lane enters until the files of all lanes are done, so the slowest file decides when
        // the scene begins.
        decoded.push_back(co_await finishDecoding(plans[i].items, std::move(jobs[i])));
        if (!*alive)
            co_return;
    }
    // Every lane enters in one go against one start, so they are heard from
    // the same frame.
    const double start = m_ctx->currentTime() + 0.05;
    AudioBatch batch(*m_ctx);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (!holds(plans[i].row.key, claims[i]))
            continue; // stopped or played again meanwhile
        // The plan counts from the scene's start and the channel wants the audio clock: at 12.00 s
        // the start is 12.05, so a lane placed at 4 s begins at 16.05.
        plans[i].at = start + plans[i].at.value_or(0);
        enter(plans[i], std::move(decoded[i]));
    }
}

QCoro::Task<void> Player::playLane(Doc doc, Ptr<Lane> lane, LanePlayOptions o) {
    Engine* const engine = co_await ensure();
    if (!engine || !lane)
        co_return;
    ChannelPlan plan = planLane(*doc, *lane, o);
    co_await run(std::move(plan));
}

// The voices come in the table's order, oldest first, which playPad needs to stop the oldest. The
// id must not be empty, since keys that are no pad voice give an empty pad id and would match.
std::vector<RowPtr> Player::liveVoices(const QString& padId) const {
    std::vector<RowPtr> out;
    for (const auto& r : *state().channels)
        if (r->key.padId() == padId && !r->fading)
            out.push_back(r);
    return out;
}

// Starts one voice per press. Voices do not go through open: there is no claim and no loading row,
// and nothing shows until the voice sounds.
QCoro::Task<void> Player::playPad(Doc doc, Ptr<Pad> pad) {
    const auto alive = m_alive;
    Engine* const engine = co_await ensure();
    if (!engine || !pad)
        co_return;
    auto plan = planPad(*doc, *pad);
    if (!plan)
        co_return; // the track left the library: the press does nothing
    // Decided before the decode, so the press that ends a held pad takes effect without waiting
    // for a file.
    if (plan->mode == PadMode::Hold) {
        const auto live = liveVoices(pad->id);
        if (!live.empty()) {
            for (const auto& v : live)
                stop(v->key, 0.1);
            co_return;
        }
    }
    const PlannedItem item{plan->track, plan->path, {}, 0};
    if (!plan->path) {
        setTrouble(noPath(plan->track));
        co_return;
    }
    auto job = m_pads->get(*plan->path);
    co_await job;
    if (!*alive)
        co_return;
    const DecodeResult result = job.result();
    if (std::holds_alternative<Problem>(result)) {
        setTrouble(troubleOf(item, result));
        co_return;
    }
    const auto& buffer = std::get<SoundPtr>(result);
    noteCut(plan->track, buffer);
    // The decode may have taken a while: look at the voices again.
    const auto live = liveVoices(pad->id);
    // Restart lets no older voice go on. In the other modes the older voices stay until the limit
    // is reached.
    if (plan->mode == PadMode::Restart) {
        for (const auto& v : live)
            stop(v->key, 0.05);
    } else if (live.size() >= kMaxPadVoices) {
        // Stops just enough of the oldest to make room for one more: with a limit of 4 and 4
        // voices live, only the first is stopped. Adding on the left avoids an unsigned
        // subtraction that could wrap.
        for (std::size_t i = 0; i + (kMaxPadVoices - 1) < live.size(); ++i)
            stop(live[i]->key, 0.05);
    }
    ChannelRow& r = plan->row;
    // A new id for each press gives each voice its own slot, so a new voice never takes the place
    // of one that still sounds.
    r.key = ChannelKey::padVoice(pad->id, newId());
    auto channel = m_engine->channel({r.key, r.name, plan->level, false, 0});
    channel->load({{buffer, ItemMeta{pad->name, {}, {}, {}}, 0}});
    channel->play(); // now, from the start, at full level
    // The mixer had no room. The slot that the channel was given has to go too, or it would stay
    // in the table without a sound.
    if (!channel->playing()) {
        removeRow(r.key);
        co_return;
    }
    // This needs the slot made with the channel above, because setRow does nothing for a key that
    // has none.
    m_engine->setRow(r.key, std::make_shared<const ChannelRow>(r));
    publishRows();
}

// Reads the board's files into the pads' cache ahead of time, one after another. Results are not
// looked at here: a file that fails is reported when its pad is pressed.
QCoro::Task<void> Player::warmPads(Doc doc) {
    const auto alive = m_alive;
    if (!m_engine) {
        // Without audio there is no cache to fill; makeAudio picks the request up. A later request
        // replaces an earlier one.
        m_wantWarm = doc;
        co_return;
    }
    m_wantWarm.reset();
    // Makes any warm-up still running stop before its next pad, so two boards are not read side by
    // side.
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

void Player::stopPreview() { stop(ChannelKey::preview(), 0.15); }

// The row says paused at once, while the sound may still be fading down.
void Player::pause(const ChannelKey& key) {
    auto channel = m_engine ? m_engine->find(key) : nullptr;
    if (!channel || channel->paused())
        return;
    channel->pause(0.08);
    patchRow(key, [](ChannelRow& r) { r.paused = true; });
}

void Player::resume(const ChannelKey& key) {
    auto channel = m_engine ? m_engine->find(key) : nullptr;
    if (!channel || !channel->paused())
        return;
    channel->resume(0.08);
    patchRow(key, [](ChannelRow& r) { r.paused = false; });
}

// One-shot rows are passed over and play to their end. The batch is optional because there may be
// no context yet.
void Player::pauseAll() {
    std::optional<AudioBatch> batch;
    if (m_ctx)
        batch.emplace(*m_ctx);
    // This copy keeps the list alive: every pause publishes a new one while the loop runs.
    const Rows rows = state().channels;
    for (const auto& r : *rows)
        if (!r->oneShot())
            pause(r->key);
    publish([](PlayerState& s) { s.allPaused = true; });
}

// Resumes every paused channel, including one that was paused by itself before everything was.
void Player::resumeAll() {
    std::optional<AudioBatch> batch;
    if (m_ctx)
        batch.emplace(*m_ctx);
    const Rows rows = state().channels;
    for (const auto& r : *rows)
        resume(r->key);
    publish([](PlayerState& s) { s.allPaused = false; });
}

void Player::setVolume(const ChannelKey& key, double level) {
    // A NaN would also stick in the row: followLaneLevels compares against it, and that comparison
    // would be false from then on.
    if (!std::isfinite(level))
        return;
    if (auto channel = m_engine ? m_engine->find(key) : nullptr)
        channel->setVolume(float(level), 0.05);
    patchRow(key, [level](ChannelRow& r) { r.volume = float(level); });
}

void Player::setMaster(double level) {
    if (!std::isfinite(level))
        return; // a level from a hand-edited file or a remote that is no number changes nothing
    if (m_engine)
        m_engine->setMasterVolume(float(level));
    publish([level](PlayerState& s) { s.master = level; });
}

void Player::skip(const ChannelKey& key) {
    if (auto channel = m_engine ? m_engine->find(key) : nullptr)
        channel->skip();
}

// Marks the row as fading and leaves the channel in its slot; a timer lets it go after the fade. A
// stop of 0.3 s is released after 350 ms, the extra 50 ms giving the fade time to reach silence.
void Player::stop(const ChannelKey& key, double fadeS) {
    if (!m_engine)
        return;
    // Claimed before anything else, so a play still decoding under this key finds its claim lost,
    // whether or not there is a channel to stop.
    const quint64 claim = m_engine->claim(key);
    auto channel = m_engine->find(key);
    if (!channel) {
        removeRow(key); // still loading, or stale: the claim makes a running play give up
        return;
    }
    channel->stop(fadeS);
    patchRow(key, [](ChannelRow& r) { r.fading = true; });
    // The callback needs its own timer's id, which is known only once the timer is made, so both
    // share this holder.
    auto timer = std::make_shared<TimerService::TimerId>(TimerService::kNoTimer);
    *timer = m_timers.after(qint64(fadeS * 1000) + 50, [this, key, claim, channel, timer] {
        // A timer that has fired leaves the list, which then holds only those the destructor has
        // to cancel.
        std::erase(m_stopTimers, *timer);
        release(key, channel, claim);
    });
    m_stopTimers.push_back(*timer);
}

// Also clears the paused mark, since what starts next is not paused.
void Player::stopAll(double fadeS) {
    std::optional<AudioBatch> batch;
    if (m_ctx)
        batch.emplace(*m_ctx);
    const Rows rows = state().channels;
    for (const auto& r : *rows)
        stop(r->key, fadeS);
    publish([](PlayerState& s) { s.allPaused = false; });
}


// Events name a key, but a successor may have its slot by now. Track and Ended therefore compare
// the channel that spoke with the one in the slot, and an old channel cannot change or remove the
// new one's row.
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
        if (m_engine->find(e.channel).get() != e.source)
            break; // a channel on its way out
        patchRow(e.channel, [&](ChannelRow& r) {
            r.nowPlaying = e.meta;
            r.index = e.index;
        });
        break;
    // Passed on without a claim, so release keeps the row if a new play is already loading under
    // the key.
    case EngineEvent::Type::Ended:
        // The channel that ended is held by whoever called into it, so it can go now.
        if (const auto channel = m_engine->find(e.channel); channel && channel.get() == e.source)
            release(e.channel, channel, std::nullopt);
        break;
    case EngineEvent::Type::Trouble: setTrouble(Trouble{{ProblemReason::Unknown, e.message, {}}, nullptr}); break;
    }
}

} // namespace vorn

/*
 * Schedules sounds ahead on the audio clock and keeps one timer for the next decision. In queue
 * mode startItem makes m_current and arms the timer through armSuccessor; when it fires,
 * scheduleSuccessor starts the next item and retires the old one, until nextIndex finds nothing
 * and endAfter reports the end. In timeline mode placePass schedules a whole pass, then arms the
 * timer for the next pass or the end. m_current may thus be an item not yet begun while the one
 * heard sits in m_retired, so pause and skip ask heardBeforeSuccessor first.
 */
#include "playback/channel.h"

#include "playback/engine.h"

#include <algorithm>
#include <cmath>

namespace vorn {

using namespace channel;

// A volume that is not finite becomes full level before the clamp, because clamping lets NaN
// through. m_ctx must stay declared before m_strip, which is created from it.
Channel::Channel(Engine& engine, ChannelOptions options)
    : m_engine(engine), m_ctx(engine.context()), m_timers(engine.timers()),
      m_key(std::move(options.key)), m_name(options.name), m_loop(options.loop),
      m_crossfadeS(options.crossfadeS), m_strip(m_ctx.createStrip(std::isfinite(options.volume) ? std::clamp(options.volume, 0.0f, 1.0f) : 1.0f)) {}

Channel::~Channel() { m_timers.cancel(m_timer); }

double Channel::now() const { return m_ctx.currentTime(); }

// Passing -1 gives the first item of a filled queue, which replace() relies on when the item
// before the next one doesn't exist. With three items, 2 leads to 0 when looping and to nothing
// otherwise.
std::optional<int> Channel::nextIndex(int i) const {
    if (i + 1 < int(m_queue.size()))
        return i + 1;
    if (m_loop && !m_queue.empty())
        return 0;
    return std::nullopt;
}

void Channel::cancelTimer() {
    m_timers.cancel(m_timer);
    m_timer = TimerService::kNoTimer;
}

// Arming replaces the timer already set, so a stale decision can't run beside a new one. Actions
// capture a bare `this`, which holds because they run only after the weak pointer has been locked.
void Channel::setTimerMs(qint64 ms, std::function<void()> action) {
    cancelTimer();
    std::weak_ptr<Channel> weak = weak_from_this();
    m_timer = m_timers.after(std::max<qint64>(0, ms), [weak, action = std::move(action)] {
        auto self = weak.lock(); // keeps the channel alive while its action runs
        if (!self || self->m_disposed)
            return;
        // Cleared before the action, which may arm the next timer; clearing afterwards would lose
        // that timer's id.
        self->m_timer = TimerService::kNoTimer;
        action();
    });
}

void Channel::setTimer(double atClock, std::function<void()> action) {
    // Rounded up so the action doesn't run before its time. The tiny subtraction absorbs
    // floating-point noise: 2000.0000000001 ms stays 2000 instead of becoming 2001. A time already
    // past comes out negative, and setTimerMs makes it 0.
    setTimerMs(qint64(std::ceil((atClock - now()) * 1000.0 - 1e-6)), std::move(action));
}

void Channel::emitTrack(int index, const ItemMeta& meta) {
    EngineEvent e;
    e.type = EngineEvent::Type::Track;
    e.channel = m_key;
    e.source = this;
    e.index = index;
    e.meta = meta;
    m_engine.emitEvent(e);
}

void Channel::emitEnded() {
    EngineEvent e;
    e.type = EngineEvent::Type::Ended;
    e.channel = m_key;
    e.source = this;
    m_engine.emitEvent(e);
}

void Channel::emitTrouble(const QString& message) {
    EngineEvent e;
    e.type = EngineEvent::Type::Trouble;
    e.channel = m_key;
    e.source = this;
    e.message = message;
    m_engine.emitEvent(e);
}

std::optional<ItemMeta> Channel::currentMeta() const {
    if (m_current)
        return m_current->meta;
    return std::nullopt;
}

// --- reading

double Channel::timelinePosition() const {
    if (!m_timeline)
        return 0;
    if (m_paused)
        return m_paused->offset;
    if (!m_playing)
        return 0;
    const double e = now() - m_timeline->start;
    const double length = m_timeline->length;
    if (length <= 0)
        return 0;
    if (m_timeline->loop) {
        const double wrapped = std::fmod(e, length);
        // The remainder is negative while a start still lies ahead: 0.1 s before the start of a 10
        // s loop this gives 9.9.
        return wrapped < 0 ? wrapped + length : wrapped;
    }
    return std::clamp(e, 0.0, length);
}

double Channel::position() const {
    if (m_fading && !m_playing && !m_paused) {
        // A stop's fade: the sound goes on under it, and so does its time.
        const double e = m_fading->position + std::max(0.0, now() - m_fading->at);
        const double length = m_fading->duration;
        if (length <= 0)
            return e;
        if (m_timeline && m_timeline->loop)
            return std::fmod(e, length);
        return std::min(e, length);
    }
    if (m_timeline)
        return timelinePosition();
    if (m_paused)
        return m_paused->offset;
    // This is not wrapped for a single looping item: 25 s into a 10 s loop it gives 25, and
    // pause() reduces that to 5 itself.
    if (m_current) // while a start waits for its file, the place it starts from
        return std::max(0.0, std::max(now(), m_current->startedAt) - m_current->startedAt + m_current->offset);
    return 0;
}

double Channel::duration() const {
    if (m_timeline)
        return m_timeline->length;
    if (m_current && m_current->sound)
        return m_current->sound->duration();
    // With nothing sounding, the length is that of the item a resume or the current index points
    // to; -1 fails the range check and gives 0.
    const int i = m_paused ? m_paused->index : m_index;
    if (i >= 0 && i < int(m_queue.size()) && m_queue[std::size_t(i)].sound)
        return m_queue[std::size_t(i)].sound->duration();
    return 0;
}

float Channel::volume() const { return m_strip ? m_strip->gain().value() : 0.0f; }

// --- operations

void Channel::setVolume(float level, double rampS) {
    if (m_disposed || !m_strip || !std::isfinite(level))
        return; // std::clamp lets NaN through, and NaN in one strip silences the whole mix
    AudioBatch batch(m_ctx);
    const double t = now();
    m_strip->gain().holdAndRampTo(std::clamp(level, 0.0f, 1.0f), t, t + std::max(kMinRampS, rampS));
}

void Channel::load(std::vector<QueueItem> items) {
    if (m_disposed)
        return;
    AudioBatch batch(m_ctx);
    // Stopped while the old queue and timeline are still in place, since stop() reads the position
    // and duration from them and fades the timeline's sources.
    stop(0);
    m_timeline.reset();
    m_queue = std::move(items);
    m_index = -1;
}

void Channel::loadTimeline(std::vector<QueueItem> items, double length, bool loop) {
    if (m_disposed)
        return;
    AudioBatch batch(m_ctx);
    stop(0);
    // Sorted so that the front item is the earliest, which placePass announces as the current one;
    // items with equal times keep the order given.
    std::stable_sort(items.begin(), items.end(), [](const QueueItem& a, const QueueItem& b) { return a.at < b.at; });
    double len = std::max(0.0, length);
    // The given length is only a minimum: with 12 s asked for and a 10 s sound placed at 5, the
    // timeline becomes 15 s long.
    for (const auto& item : items)
        len = std::max(len, item.at + (item.sound ? item.sound->duration() : 0.0));
    m_queue = std::move(items);
    m_timeline = Timeline{len, loop, 0, {}};
    m_loop = loop;
    m_index = -1;
}

void Channel::play(const PlayOptions& o) {
    if (m_disposed || m_queue.empty())
        return;
    AudioBatch batch(m_ctx);
    m_playing = true;
    m_paused.reset();
    m_fading.reset();
    const double t = std::max(o.at.value_or(now()), now());
    if (m_timeline) {
        // The clock time at which position 0 would have fallen: playing from 30 at clock 100 gives
        // 70, so timelinePosition() reads 30 at that moment. The start index and fade-in are not
        // used in this mode.
        m_timeline->start = t - o.offset;
        placePass(t, o.offset);
        return;
    }
    if (!startItem(o.startIndex, t, o.fadeInS, o.offset) && o.startIndex >= 0 && o.startIndex < int(m_queue.size())) {
        // Nothing sounds: the play fails rather than "playing" in silence.
        m_playing = false;
        emitTrouble(QString::fromLatin1(kTooManySounds));
    }
}

namespace {
// Whether starting here reads from the file rather than the resident head.
bool needsPriming(const SoundPtr& sound, double offsetS) {
    if (!sound || !sound->streamed() || offsetS <= 0)
        return false;
    // An offset past the end is judged by where it wraps to: with 100 frames and a head of 20,
    // frame 110 is frame 10, inside the head.
    return framesFromSeconds(offsetS) % sound->frames() >= sound->headFrames();
}
} // namespace

// Failure returns before m_current, m_index or the timer are touched, so a caller can put the
// outgoing voice back and carry on.
bool Channel::startItem(int n, double t, double fadeIn, double offset) {
    if (n < 0 || n >= int(m_queue.size()) || !m_strip)
        return false;
    const QueueItem& item = m_queue[std::size_t(n)];
    auto source = m_ctx.createSource(*m_strip, item.sound);
    if (!source)
        return false;
    const double duration = item.sound->duration();
    // Leaves at least 0.05 s to play: an offset of 3 in a 3 s sound becomes 2.95. A sound shorter
    // than the margin starts at 0.
    const double start = std::clamp(offset, 0.0, std::max(0.0, duration - kEndMarginS));
    if (needsPriming(item.sound, start))
        t += kPrimeLeadS;
    if (fadeIn > 0) {
        source->fade().setAt(0.0f, t);
        source->fade().rampTo(1.0f, t + fadeIn);
    } else if (start > 0) {
        source->fade().setAt(0.0f, t);
        source->fade().rampTo(1.0f, t + kEntryRampS);
    } else {
        source->fade().setAt(1.0f, t);
    }
    // A lone looping item repeats inside its own source, so it needs neither a successor nor a
    // timer.
    const bool loops = m_loop && m_queue.size() == 1;
    if (loops)
        source->setLoop(true);
    source->start(t, start);
    // Holds the start time after any priming delay, so position and end time are counted from when
    // the sound really begins.
    m_current = Voice{std::move(source), item.sound, item.meta, t, n, start};
    m_index = n;
    emitTrack(n, item.meta);
    // m_current is tested again after the event: if handling it stopped the channel, there is
    // nothing left to follow.
    if (!loops && m_current)
        armSuccessor();
    return true;
}

void Channel::armSuccessor() {
    cancelTimer();
    if (!m_current || !m_current->sound)
        return;
    const double duration = m_current->sound->duration();
    // The clock time at which the item runs out. A 200 s item entered at 50 and started at clock
    // 10 ends at 160; with a 6 s crossfade the next is due at 154, and the timer is set for 150.
    const double end = m_current->startedAt + duration - m_current->offset;
    // No longer than half of either item: a crossfade longer than a short
    // item in the middle would otherwise overlap three items at once.
    double c = std::min(std::max(0.0, m_crossfadeS), duration / 2);
    // With no next item, c only shifts `due`; scheduleSuccessor adds it back, so the end time is
    // unchanged.
    if (const auto next = nextIndex(m_index); next && m_queue[std::size_t(*next)].sound)
        c = std::min(c, m_queue[std::size_t(*next)].sound->duration() / 2);
    const double due = end - c;
    // Never before this item has begun: with items shorter than the look-ahead,
    // each successor would otherwise be scheduled at once, on and on.
    setTimer(std::max(due - kLookAheadS, m_current->startedAt), [this, due, c] { scheduleSuccessor(due, c); });
}

// Waits kEndDelayMs beyond the given time, then clears the state before sending the event, so
// whoever handles it finds the channel no longer playing.
void Channel::endAfter(double clockTime) {
    setTimerMs(qint64(std::ceil((clockTime - now()) * 1000.0 - 1e-6)) + kEndDelayMs, [this] {
        if (!m_playing)
            return;
        m_playing = false;
        m_current.reset();
        emitEnded();
    });
}

void Channel::scheduleSuccessor(double due, double crossfade) {
    if (!m_playing || !m_current)
        return;
    // Looked up when the timer fires rather than when it was armed, so the queue as it stands now
    // decides.
    const auto next = nextIndex(m_index);
    if (!next) {
        endAfter(due + crossfade);
        return;
    }
    AudioBatch batch(m_ctx); // the retire and its successor arrive together
    forgetEndedRetired();
    // If the timer came too late for `due`, the next item starts at once instead of in the past.
    const double s = std::max(due, now());
    // Moved out first because startItem overwrites m_current. On success startItem has also armed
    // the timer for the item after, and sent the track event while the outgoing item may still be
    // heard for up to 4 s.
    Voice outgoing = std::move(*m_current);
    if (!startItem(*next, s, crossfade, 0)) {
        // No room for the next item: the one heard plays out, then the channel ends.
        m_current = std::move(outgoing);
        emitTrouble(QString::fromLatin1(kTooManySounds));
        endAfter(due + crossfade);
        return;
    }
    retire(outgoing, s, crossfade);
}

// Takes the source out of the voice and keeps it in m_retired, where stop, pause and skip can
// still reach it. Retiring at 154 over 6 s reaches zero at 160 and stops the source at 160.01,
// after the ramp.
void Channel::retire(Voice& voice, double at, double over) {
    if (!voice.source)
        return;
    // From the value in effect then: an item still fading in goes down from
    // where it is, not from full level.
    const double end = at + std::max(kMinRampS, over);
    voice.source->fade().holdAndRampTo(0.0f, at, end);
    voice.source->stop(end + kStopLagS);
    m_retired.push_back(Retired{std::move(voice.source), voice.sound, voice.meta, voice.startedAt, voice.offset,
                                voice.index, at, end});
}

void Channel::hurryRetired(Retired& r, double t, double over) {
    const double end = t + std::max(kMinRampS, over);
    // Both conditions are needed: a fade that ends soon enough but hasn't begun would still leave
    // the item at its level until then. One fading from 98 to 104, hurried at 100 over 0.15, is
    // silent at 100.15.
    if (r.retireAt <= t && r.rampEnd <= end)
        return; // already on its way down, and sooner
    r.source->fade().holdAndRampTo(0.0f, t, end);
    r.source->stop(end + kStopLagS);
    r.retireAt = t;
    r.rampEnd = end;
}

double Channel::silentAt() const {
    // m_fadeEnds stands for sources whose handles stop() has already given up; the loop covers
    // those still held in m_retired.
    double at = m_fadeEnds;
    for (const Retired& r : m_retired)
        at = std::max(at, r.rampEnd + kStopLagS);
    return at;
}

void Channel::forgetEndedRetired() {
    const double t = now();
    std::erase_if(m_retired, [t](const Retired& r) { return r.rampEnd + kStopLagS <= t; });
}

// The result points into m_retired, so it must not be used after anything is added to or erased
// from that list.
Channel::Retired* Channel::heardBeforeSuccessor() {
    const double t = now();
    if (!m_current || m_current->startedAt <= t)
        return nullptr;
    // Searched from the back because retire() appends, which puts the item that precedes m_current
    // last.
    for (auto it = m_retired.rbegin(); it != m_retired.rend(); ++it)
        if (it->retireAt > t)
            return &*it;
    return nullptr;
}

void Channel::fadeOutCurrent(double fadeS) {
    const double t = now();
    const double r = std::max(kMinRampS, fadeS);
    forgetEndedRetired();
    for (auto& retired : m_retired)
        hurryRetired(retired, t, r);
    if (!m_current || !m_current->source)
        return;
    m_current->source->fade().holdAndRampTo(0.0f, t, t + r);
    m_current->source->stop(t + r + kStopLagS);
    m_fadeEnds = std::max(m_fadeEnds, t + r + kStopLagS);
}

void Channel::fadeOutTimeline(double fadeS) {
    if (!m_timeline)
        return;
    const double t = now();
    const double r = std::max(kMinRampS, fadeS);
    for (auto& placed : m_timeline->sources) {
        placed.source->fade().holdAndRampTo(0.0f, t, t + r);
        placed.source->stop(t + r + kStopLagS);
        m_fadeEnds = std::max(m_fadeEnds, t + r + kStopLagS);
    }
    m_timeline->sources.clear();
}

// Also the first half of pause(). It does not check m_disposed, and dispose() calls it before
// setting that flag.
void Channel::stop(double fadeS) {
    AudioBatch batch(m_ctx);
    // Taken before anything is cleared, because position() and duration() depend on m_playing,
    // m_current and the timeline. From here position() counts on from this point until the next
    // play().
    if (m_playing && !m_paused)
        m_fading = Fading{position(), now(), duration()};
    m_playing = false;
    m_paused.reset();
    cancelTimer();
    if (m_timeline)
        fadeOutTimeline(fadeS);
    else
        fadeOutCurrent(fadeS);
    m_current.reset();
}

void Channel::pause(double fadeS) {
    if (!m_playing || m_paused)
        return;
    PausePoint point;
    if (m_timeline) {
        point = {0, timelinePosition()};
    } else if (const Retired* heard = heardBeforeSuccessor()) {
        // The successor is scheduled but not yet heard: pause the item that
        // is, and drop the successor, so resume continues the song.
        double pos = now() - heard->startedAt + heard->offset;
        if (const double dur = heard->sound ? heard->sound->duration() : 0; dur > 0)
            pos = std::fmod(pos, dur);
        int index = heard->index;
        if (index < 0 || index >= int(m_queue.size()) || m_queue[std::size_t(index)].sound != heard->sound) {
            index = -1; // the queue was swapped under it: find its track, nearest first
            for (int i = 0; i < int(m_queue.size()); ++i)
                if (m_queue[std::size_t(i)].meta.trackId == heard->meta.trackId
                    && (index < 0 || std::abs(i - heard->index) < std::abs(index - heard->index)))
                    index = i;
        }
        // If the track heard is no longer in the queue, its place means nothing, so resume starts
        // the scheduled successor from its beginning.
        point = index >= 0 ? PausePoint{index, pos} : PausePoint{std::max(m_index, 0), 0};
    } else {
        double pos = position();
        const double dur = duration();
        if (dur > 0)
            pos = std::fmod(pos, dur);
        // After a replace() that dropped the sounding track, m_index names the slot before the
        // next item. The position belongs to a sound no longer queued, so resume goes to the
        // following item from 0.
        const bool sameItem = !m_current
            || (m_index >= 0 && m_index < int(m_queue.size())
                && m_queue[std::size_t(m_index)].sound == m_current->sound);
        point = sameItem ? PausePoint{m_index, pos} : PausePoint{nextIndex(m_index).value_or(0), 0};
    }
    stop(fadeS);
    // Set after stop(), which clears m_paused.
    m_paused = point;
}

void Channel::resume(double fadeS) {
    if (!m_paused)
        return;
    // Copied, because play() resets m_paused before it uses the index and offset.
    const PausePoint point = *m_paused;
    play({fadeS, point.index, point.offset, std::nullopt});
}

void Channel::skip() {
    if (!m_playing || m_queue.empty() || m_timeline)
        return;
    AudioBatch batch(m_ctx);
    // A skip crosses over in at most 1 s, however long the crossfade is; without a crossfade it
    // takes 0.15 s.
    const double x = m_crossfadeS > 0 ? std::min(m_crossfadeS, 1.0) : 0.15;
    const double t = now();
    // With item 1 heard and item 2 already scheduled, m_index is 2, so going on to nextIndex would
    // jump over item 2 unheard.
    if (Retired* heard = heardBeforeSuccessor()) {
        // The next item is already scheduled: it comes now instead, and the
        // item heard makes way for it.
        const int n = m_current->index;
        m_current->source->stop(t); // before its start: it never sounds
        m_current.reset();
        hurryRetired(*heard, t, x);
        if (!startItem(n, t, x, 0)) {
            m_playing = false;
            emitTrouble(QString::fromLatin1(kTooManySounds));
            emitEnded();
        }
        return;
    }
    const auto next = nextIndex(m_index);
    if (!next) {
        // The ended event goes out at once, while the last item is still fading for 0.2 s.
        stop(0.2);
        emitEnded();
        return;
    }
    forgetEndedRetired();
    std::optional<Voice> outgoing;
    if (m_current)
        outgoing = std::move(*m_current);
    if (!startItem(*next, t, x, 0)) {
        // The outgoing item was not faded yet and its timer still stands, so putting it back lets
        // it play on as if nothing had been asked.
        if (outgoing)
            m_current = std::move(*outgoing);
        emitTrouble(QString::fromLatin1(kTooManySounds));
        return;
    }
    // Whatever was still fading out (a crossfade in progress) makes way as fast.
    for (auto& r : m_retired)
        hurryRetired(r, t, x);
    if (outgoing)
        retire(*outgoing, t, x);
}

// Swaps the queue without interrupting the sound. The sounding track is looked for by trackId in
// the new list, and playback continues from where it is found; among duplicates the one nearest
// the old index wins.
void Channel::replace(std::vector<QueueItem> items, std::optional<bool> loop, std::optional<double> crossfadeS) {
    if (m_disposed || m_timeline)
        return;
    const int p = m_paused ? m_paused->index : m_index;
    QString sounding;
    const int soundingIndex = m_current ? m_current->index : (m_paused ? m_paused->index : -1);
    if ((m_current || m_paused) && soundingIndex >= 0 && soundingIndex < int(m_queue.size()))
        sounding = m_queue[std::size_t(soundingIndex)].meta.trackId;

    m_queue = std::move(items);
    m_loop = loop.value_or(m_loop);
    m_crossfadeS = crossfadeS.value_or(m_crossfadeS);
    const int length = int(m_queue.size());

    std::optional<int> anchor;
    if (!sounding.isEmpty()) {
        for (int i = 0; i < length; ++i) {
            if (m_queue[std::size_t(i)].meta.trackId != sounding)
                continue;
            if (!anchor || std::abs(i - p) < std::abs(*anchor - p))
                anchor = i;
        }
    }
    // Without the track, this is the slot before the one to play next. With index 2 playing and a
    // new list of 4, it gives 1, so nextIndex leads to 2, the item now in its place. An old index
    // beyond the list gives the last slot.
    const int g = anchor ? *anchor : std::min(std::max(p, 0), length) - 1;

    if (m_paused) {
        // A track that is gone can't resume midway, so the pause moves to the next item at 0. Past
        // the end it falls back to the first item, and an empty list ends the pause.
        PausePoint point = anchor ? PausePoint{*anchor, m_paused->offset} : PausePoint{std::max(g + 1, 0), 0};
        if (point.index >= length) {
            if (length > 0) {
                point = {0, 0};
            } else {
                m_paused.reset();
                m_index = -1;
                return;
            }
        }
        m_paused = point;
        m_index = point.index;
        return;
    }
    m_index = g;
    if (!m_playing || !m_current)
        return;
    m_current->index = g;
    // Repeats in the source only if the sole item is the one sounding; otherwise the old sound
    // would loop and the new item would never get its turn.
    const bool loops = m_loop && length == 1 && anchor && *anchor == 0;
    if (m_current->source)
        m_current->source->setLoop(loops);
    // The old timer carries a due time and crossfade worked out from the previous queue, so it is
    // dropped even when nothing replaces it.
    cancelTimer();
    if (!loops)
        armSuccessor();
    emitTrack(m_index, m_current->meta);
}

// Places the items still to be heard from `offset` on, with that offset falling at clock time t.
// Sources of the previous pass stay listed while they may still sound, so a stop fades them too.
void Channel::placePass(double t, double offset) {
    AudioBatch batch(m_ctx); // a whole pass arrives at once
    Timeline& tl = *m_timeline;
    const bool selfLoop = m_loop && m_queue.size() == 1 && m_queue.front().at == 0;
    const double nowT = now();
    std::erase_if(tl.sources, [&](const Placed& p) {
        return !p.source->loop() && p.startAt + (p.item.sound ? p.item.sound->duration() : 0.0) <= nowT;
    });
    int placed = 0;
    bool full = false;
    for (const QueueItem& item : m_queue) {
        const double duration = item.sound ? item.sound->duration() : 0.0;
        // From offset 30, a clip placed at 25 is entered 5 s in at t, and one placed at 40 starts
        // from its beginning at t + 10.
        double into = std::max(0.0, offset - item.at);
        if (selfLoop && duration > 0)
            into = std::fmod(into, duration); // a lone looping clip is never over
        else if (item.at + duration <= offset)
            continue; // already over
        auto source = m_strip ? m_ctx.createSource(*m_strip, item.sound) : nullptr;
        if (!source) {
            // One clip without room doesn't stop the rest from being placed, and the trouble is
            // reported once after the loop.
            full = true;
            continue;
        }
        double startAt = t + std::max(0.0, item.at - offset);
        if (needsPriming(item.sound, into)) {
            // Both move by the same amount, so the clip stays aligned with the timeline: entered 5
            // s in at t, it now enters 5.15 s in at t + 0.15.
            startAt += kPrimeLeadS;
            into += kPrimeLeadS;
        }
        if (into > 0) {
            source->fade().setAt(0.0f, startAt);
            source->fade().rampTo(1.0f, startAt + kEntryRampS);
        } else {
            source->fade().setAt(1.0f, startAt);
        }
        if (selfLoop)
            source->setLoop(true);
        source->start(startAt, into);
        tl.sources.push_back(Placed{std::move(source), item, startAt});
        ++placed;
    }
    if (full) {
        emitTrouble(QString::fromLatin1(kTooManySounds));
        // Gives up only if nothing sounds at all; clips left from the previous pass, or some
        // placed in this one, keep the timeline running.
        if (placed == 0 && tl.sources.empty()) {
            m_playing = false;
            m_current.reset();
            cancelTimer();
            return;
        }
    }
    // Has no source or sound: it only carries the first item's details for currentMeta(), while
    // the real sources are in the timeline.
    m_current = Voice{nullptr, nullptr, m_queue.front().meta, t - offset, 0, 0};
    emitTrack(0, m_queue.front().meta);
    cancelTimer();
    if (selfLoop || tl.length <= 0)
        return;
    // Counts passes from the timeline's start, which stays fixed while looping. With start 100 and
    // length 20, t = 120 gives 2 and a boundary of 140. The small addition keeps a quotient of
    // 0.9999999999 from giving 120 again and repeating the same pass.
    const double passes = std::floor((t - tl.start) / tl.length + 1e-9) + 1;
    const double boundary = tl.start + tl.length * passes;
    if (tl.loop) {
        // Not before this pass has begun (a timeline shorter than the look-ahead).
        setTimer(std::max(boundary - kLookAheadS, t), [this, boundary] {
            if (m_playing)
                placePass(boundary, 0);
        });
    } else {
        endAfter(boundary);
    }
}

void Channel::dispose() {
    if (m_disposed)
        return;
    AudioBatch batch(m_ctx);
    // Stopped before the flag is set, with the strip still connected. The strip object itself is
    // kept, so volume() and takePeak() can still be called afterwards.
    stop(0);
    m_disposed = true;
    if (m_strip)
        m_strip->disconnect(); // silences everything still sounding here within 5 ms
    m_retired.clear();
}

} // namespace vorn

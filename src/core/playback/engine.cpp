/*
 * Keeps the table of channels by key and runs the one repeating timer that looks after them. A
 * channel pushed out of its slot goes to a retiring list until its fade is over, and the timer's
 * sweep then disposes it. Claims take their numbers from one shared counter, so a play that
 * finishes loading can ask whether a later one has overtaken it. pace() picks the timer's period
 * from what is going on and runs again at the end of each turn, so the timer slows down or stops
 * by itself.
 */
#include "playback/engine.h"

#include <algorithm>
#include <cmath>

namespace vorn {

Engine::Engine(AudioContext& ctx, TimerService& timers, EventHandler onEvent, WallClock now)
    : m_ctx(ctx), m_timers(timers), m_onEvent(std::move(onEvent)), m_now(std::move(now)) {
    // The default clock keeps a reference to the timer service, which must therefore outlive the
    // engine.
    if (!m_now)
        m_now = [&timers] { return timers.nowMs(); };
    pace();
}

Engine::~Engine() {
    stopMonitor();
    // The timer's callback holds a bare this, so it is cancelled before the channels go.
    m_timers.cancel(m_service);
    AudioBatch batch(m_ctx);
    // A caller may still hold a channel it was given, and a channel refers back to the engine. So
    // each is disposed here rather than left to its last owner.
    for (const ChannelSlot& s : m_table)
        if (s.channel)
            s.channel->dispose();
    for (const auto& c : m_retiring)
        c->dispose();
}

void Engine::setMasterVolume(float level) {
    if (std::isnan(level))
        return; // std::clamp passes NaN through, and a NaN gain silences the output for good
    const double t = m_ctx.currentTime();
    master().holdAndRampTo(std::clamp(level, 0.0f, 1.0f), t, t + 0.05);
}

// The pointer leads into a vector: adding, erasing or rotating slots makes it stale or leaves it
// on another key.
ChannelSlot* Engine::slotOf(const ChannelKey& key) {
    const auto it = std::find_if(m_table.begin(), m_table.end(), [&](const ChannelSlot& s) { return s.key == key; });
    return it == m_table.end() ? nullptr : &*it;
}

const ChannelSlot* Engine::slot(const ChannelKey& key) const {
    return const_cast<Engine*>(this)->slotOf(key);
}

std::shared_ptr<Channel> Engine::find(const ChannelKey& key) const {
    const ChannelSlot* s = slot(key);
    return s ? s->channel : nullptr;
}

std::shared_ptr<Channel> Engine::channel(const ChannelOptions& options) {
    auto c = std::make_shared<Channel>(*this, options);
    ChannelSlot* s = slotOf(options.key);
    // Only a new slot takes a new generation. An existing slot keeps its own, so the play that
    // opened it still holds its claim after its channel enters.
    if (!s) {
        m_table.push_back({options.key, ++m_lastGeneration, nullptr, nullptr});
        s = &m_table.back();
    }
    // The successor is in the slot before the old channel is stopped, so a lookup of the key
    // during the stop finds the new one.
    if (auto old = std::exchange(s->channel, c); old && !old->disposed()) {
        // The successor comes in under the predecessor's fade, which ends as
        // it was scheduled; one still playing goes down quickly.
        if (old->playing())
            old->stop(0.05);
        // Read after the stop, so the 50 ms fade counts. A channel with nothing left to fade skips
        // the list.
        if (old->silentAt() > m_ctx.currentTime())
            m_retiring.push_back(std::move(old));
        else
            old->dispose();
    }
    pace();
    return c;
}

// A slot counts even without a channel, so a play that is still loading keeps the short period.
bool Engine::busy() const {
    return !m_table.empty() || !m_retiring.empty() || m_ctx.liveSources() > 0 || m_ctx.liveStrips() > 0
           || m_ctx.tapping() || m_ctx.deviceWorkRunning();
}

void Engine::pace() {
    const qint64 period = busy() ? kServiceIntervalMs : m_ctx.searching() ? kSearchIntervalMs : 0;
    // An unchanged period leaves the running timer alone. Restarting it would put off the next
    // turn at each call.
    if (period == m_servicePeriod)
        return;
    // Stalls are not looked for at the other periods, so the old readings may be far back. Without
    // new ones the first interval would span the whole rest.
    if (m_servicePeriod != kServiceIntervalMs && period == kServiceIntervalMs && m_monitor) {
        // Back from rest: the stretch before is not judged.
        m_monitor->wall = m_now();
        m_monitor->audio = m_ctx.currentTime();
        m_monitor->suspensions = m_ctx.suspensions();
    }
    // service() ends in pace(), so this can cancel the timer from inside its own callback.
    m_timers.cancel(m_service);
    m_service = TimerService::kNoTimer;
    m_servicePeriod = period;
    if (period > 0)
        m_service = m_timers.every(period, [this] { service(); });
}

// The context goes first, so the sweep and the owner's callback see its latest state. pace() goes
// last because both of them can end the work that kept the engine busy.
void Engine::service() {
    m_ctx.service();
    sweepRetiring();
    if (m_servicePeriod == kServiceIntervalMs)
        lookForStall();
    if (m_serviced)
        m_serviced();
    pace();
}

void Engine::sweepRetiring() {
    if (m_retiring.empty())
        return;
    const double now = m_ctx.currentTime();
    // Channels disposed elsewhere leave the list too, whatever their fade says.
    std::erase_if(m_retiring, [now](const std::shared_ptr<Channel>& c) {
        if (!c->disposed() && c->silentAt() > now)
            return false;
        c->dispose();
        return true;
    });
}

// Without a slot the number is spent but holds() stays false for it, since a slot made later takes
// a newer one.
quint64 Engine::claim(const ChannelKey& key) {
    const quint64 generation = ++m_lastGeneration;
    if (ChannelSlot* s = slotOf(key))
        s->generation = generation;
    return generation;
}

// False once the slot is removed too, so removing a key also ends the claim of a play still
// loading under it.
bool Engine::holds(const ChannelKey& key, quint64 generation) const {
    const ChannelSlot* s = slot(key);
    return s && s->generation == generation;
}

quint64 Engine::open(const ChannelKey& key, std::shared_ptr<const ChannelRow> row) {
    const quint64 generation = ++m_lastGeneration;
    auto it = std::find_if(m_table.begin(), m_table.end(), [&](const ChannelSlot& s) { return s.key == key; });
    if (it == m_table.end()) {
        m_table.push_back({key, generation, nullptr, std::move(row)});
        return generation;
    }
    it->generation = generation;
    it->row = std::move(row);
    // Moves the slot to the end and keeps the order of the rest: A B C with A opened becomes B C
    // A. The fields are set before this, because afterwards the iterator points at another slot.
    std::rotate(it, it + 1, m_table.end());
    return generation;
}

void Engine::setRow(const ChannelKey& key, std::shared_ptr<const ChannelRow> row) {
    if (ChannelSlot* s = slotOf(key))
        s->row = std::move(row);
}

void Engine::dropChannel(const ChannelKey& key) {
    ChannelSlot* s = slotOf(key);
    if (!s || !s->channel)
        return;
    // The local pointer keeps the channel alive through dispose(), while the slot already shows
    // none.
    const auto c = std::move(s->channel);
    s->channel.reset();
    c->dispose();
}

void Engine::removeChannel(const ChannelKey& key) {
    const auto it = std::find_if(m_table.begin(), m_table.end(), [&](const ChannelSlot& s) { return s.key == key; });
    if (it == m_table.end())
        return;
    const auto c = std::move(it->channel);
    // The slot goes before dispose() runs, so nothing done there can make the iterator stale.
    m_table.erase(it);
    if (c)
        c->dispose();
}

bool Engine::anyPlaying() const {
    return std::any_of(m_table.begin(), m_table.end(), [](const ChannelSlot& s) { return s.channel && s.channel->playing(); });
}

void Engine::resume() {
    if (!m_ctx.running())
        m_ctx.resume();
}

void Engine::startMonitor(qint64 intervalMs, qint64 thresholdMs, std::function<bool()> active) {
    if (!active)
        active = [] { return true; };
    // Measuring starts from now and replaces an earlier monitor; the glitch count carries on.
    m_monitor = Monitor{intervalMs, thresholdMs, std::move(active), m_now(), m_ctx.currentTime(), m_ctx.suspensions()};
}

void Engine::stopMonitor() { m_monitor.reset(); }

void Engine::lookForStall() {
    if (!m_monitor)
        return;
    Monitor& m = *m_monitor;
    const qint64 w = m_now();
    if (w - m.wall < m.intervalMs)
        return;
    const double a = m_ctx.currentTime();
    // An interval with a suspension in it stood still on purpose.
    if (m_ctx.running() && m.active() && m_ctx.suspensions() == m.suspensions) {
        // Wall time minus audio time, in ms. With 1020 ms on the wall and 0.94 s of audio the gap
        // is 80, over the default threshold of 60; with 0.97 s it is 50 and passes.
        const double gap = double(w - m.wall) - (a - m.audio) * 1000.0;
        if (gap > double(m.thresholdMs)) {
            ++m_glitches;
            EngineEvent e;
            e.type = EngineEvent::Type::Glitch;
            e.gapMs = qint64(std::llround(gap));
            emitEvent(e);
        }
    }
    // The readings move on even when the interval was not judged, so one stall is not counted
    // again in the next.
    m.wall = w;
    m.audio = a;
    m.suspensions = m_ctx.suspensions();
}

void Engine::emitEvent(const EngineEvent& event) {
    if (m_onEvent)
        m_onEvent(event);
}

} // namespace vorn

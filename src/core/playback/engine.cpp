#include "playback/engine.h"

#include <algorithm>
#include <cmath>

namespace vorn {

Engine::Engine(AudioContext& ctx, TimerService& timers, EventHandler onEvent, WallClock now)
    : m_ctx(ctx), m_timers(timers), m_onEvent(std::move(onEvent)), m_now(std::move(now)) {
    if (!m_now)
        m_now = [&timers] { return timers.nowMs(); };
    m_service = m_timers.every(kServiceIntervalMs, [this] { m_ctx.service(); });
}

Engine::~Engine() {
    stopMonitor();
    m_timers.cancel(m_service);
    const auto all = m_registry;
    AudioBatch batch(m_ctx);
    for (const auto& c : all)
        c->dispose();
}

void Engine::setMasterVolume(float level) {
    if (std::isnan(level))
        return; // std::clamp passes NaN through, and a NaN gain silences the output for good
    const double t = m_ctx.currentTime();
    master().holdAndRampTo(std::clamp(level, 0.0f, 1.0f), t, t + 0.05);
}

std::shared_ptr<Channel> Engine::makeChannel(const ChannelOptions& options) {
    auto c = std::make_shared<Channel>(*this, options);
    m_registry.push_back(c);
    return c;
}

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
    auto c = makeChannel(options);
    if (options.key.isNone())
        return c;
    ChannelSlot* s = slotOf(options.key);
    if (!s) {
        m_table.push_back({options.key, ++m_lastGeneration, nullptr, nullptr});
        s = &m_table.back();
    }
    if (s->channel)
        s->channel->dispose(); // at once: it never becomes an orphan
    s->channel = c;
    return c;
}

quint64 Engine::claim(const ChannelKey& key) {
    const quint64 generation = ++m_lastGeneration;
    if (ChannelSlot* s = slotOf(key))
        s->generation = generation;
    return generation;
}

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
    const auto c = std::move(s->channel);
    s->channel.reset();
    c->dispose();
}

void Engine::removeChannel(const ChannelKey& key) {
    const auto it = std::find_if(m_table.begin(), m_table.end(), [&](const ChannelSlot& s) { return s.key == key; });
    if (it == m_table.end())
        return;
    const auto c = std::move(it->channel);
    m_table.erase(it);
    if (c)
        c->dispose();
}

int Engine::audit() {
    AudioBatch batch(m_ctx);
    const auto all = m_registry;
    int count = 0;
    for (const auto& c : all) {
        if (find(c->key()) != c) {
            c->dispose();
            ++count;
        }
    }
    m_orphansSilenced += count;
    return count;
}

bool Engine::anyPlaying() const {
    return std::any_of(m_table.begin(), m_table.end(), [](const ChannelSlot& s) { return s.channel && s.channel->playing(); });
}

void Engine::resume() {
    if (!m_ctx.running())
        m_ctx.resume();
}

void Engine::startMonitor(qint64 intervalMs, qint64 thresholdMs, std::function<bool()> active) {
    stopMonitor();
    if (!active)
        active = [] { return true; };
    struct Last {
        qint64 wall;
        double audio;
        int suspensions;
    };
    auto last = std::make_shared<Last>(Last{m_now(), m_ctx.currentTime(), m_ctx.suspensions()});
    m_monitor = m_timers.every(intervalMs, [this, thresholdMs, active = std::move(active), last] {
        const qint64 w = m_now();
        const double a = m_ctx.currentTime();
        // An interval with a suspension in it stood still on purpose.
        if (m_ctx.running() && active() && m_ctx.suspensions() == last->suspensions) {
            const double gap = double(w - last->wall) - (a - last->audio) * 1000.0;
            if (gap > double(thresholdMs)) {
                ++m_glitches;
                EngineEvent e;
                e.type = EngineEvent::Type::Glitch;
                e.gapMs = qint64(std::llround(gap));
                emitEvent(e);
            }
        }
        *last = {w, a, m_ctx.suspensions()};
    });
}

void Engine::stopMonitor() {
    m_timers.cancel(m_monitor);
    m_monitor = TimerService::kNoTimer;
}

void Engine::emitEvent(const EngineEvent& event) {
    if (m_onEvent)
        m_onEvent(event);
}

void Engine::forget(const Channel* channel) {
    std::erase_if(m_registry, [channel](const auto& c) { return c.get() == channel; });
}

} // namespace vorn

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
    const double t = m_ctx.currentTime();
    master().holdAndRampTo(std::clamp(level, 0.0f, 1.0f), t, t + 0.05);
}

std::shared_ptr<Channel> Engine::makeChannel(const ChannelOptions& options) {
    auto c = std::make_shared<Channel>(*this, options);
    m_registry.push_back(c);
    return c;
}

std::shared_ptr<Channel> Engine::channel(const ChannelOptions& options) {
    if (!options.id.isEmpty()) {
        if (auto old = m_channels.value(options.id))
            old->dispose(); // at once: it never becomes an orphan
    }
    auto c = makeChannel(options);
    m_channels.insert(c->id(), c);
    return c;
}

void Engine::removeChannel(const QString& id) {
    auto c = m_channels.value(id);
    if (!c)
        return;
    c->dispose();
    m_channels.remove(id);
}

int Engine::audit() {
    AudioBatch batch(m_ctx);
    const auto all = m_registry;
    int count = 0;
    for (const auto& c : all) {
        if (m_channels.value(c->id()) != c) {
            c->dispose();
            ++count;
        }
    }
    m_orphansSilenced += count;
    return count;
}

bool Engine::anyPlaying() const {
    return std::any_of(m_channels.begin(), m_channels.end(), [](const auto& c) { return c->playing(); });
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
    };
    auto last = std::make_shared<Last>(Last{m_now(), m_ctx.currentTime()});
    m_monitor = m_timers.every(intervalMs, [this, thresholdMs, active = std::move(active), last] {
        const qint64 w = m_now();
        const double a = m_ctx.currentTime();
        if (m_ctx.running() && active()) {
            const double gap = double(w - last->wall) - (a - last->audio) * 1000.0;
            if (gap > double(thresholdMs)) {
                ++m_glitches;
                EngineEvent e;
                e.type = EngineEvent::Type::Glitch;
                e.gapMs = qint64(std::llround(gap));
                emitEvent(e);
            }
        }
        *last = {w, a};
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

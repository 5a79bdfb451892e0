#include "audio/render_engine.h"

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {
thread_local bool t_inRender = false;
} // namespace

bool insideAudioRender() { return t_inRender; }

AudioRenderScope::AudioRenderScope() : m_outer(t_inRender) { t_inRender = true; }
AudioRenderScope::~AudioRenderScope() { t_inRender = m_outer; }

RenderEngine::RenderEngine()
    : m_commands(1 << 16), m_reports(1 << 14), m_sources(kMaxSources), m_strips(kMaxStrips),
      m_stripLeft(std::size_t(kMaxStrips) * kMaxBlockFrames), m_stripRight(std::size_t(kMaxStrips) * kMaxBlockFrames),
      m_gainScratch(kMaxBlockFrames), m_masterLeft(kMaxBlockFrames), m_masterRight(kMaxBlockFrames),
      m_tap(new TapBlock[kTapBlocks]), m_tapFree(kTapBlocks) {
    for (std::uint32_t i = 0; i < kTapBlocks; ++i)
        m_tapFree.push(i);
}

GainAutomation* RenderEngine::gainOf(const AudioCommand& c) {
    switch (c.target) {
    case GainTarget::Master: return &m_master;
    case GainTarget::Strip: {
        Strip& s = m_strips[c.index];
        return s.live && s.generation == c.generation ? &s.gain : nullptr;
    }
    case GainTarget::Source: {
        Source& s = m_sources[c.index];
        return s.live && s.generation == c.generation ? &s.fade : nullptr;
    }
    }
    return nullptr;
}

void RenderEngine::apply(const AudioCommand& c) {
    using Op = AudioCommand::Op;
    switch (c.op) {
    case Op::SourceCreate: {
        Source& s = m_sources[c.index];
        s = Source{};
        s.live = true;
        s.generation = c.generation;
        s.strip = c.strip;
        s.buffer = c.buffer;
        s.fade.reset(1.0f);
        return;
    }
    case Op::StripCreate: {
        Strip& s = m_strips[c.index];
        s.live = true;
        s.connected = true;
        s.done = false;
        s.generation = c.generation;
        s.gain.reset(c.value);
        return;
    }
    case Op::StripDisconnect: {
        Strip& s = m_strips[c.index];
        if (!s.live || s.generation != c.generation)
            return;
        s.connected = false;
        // Everything feeding the strip falls silent with it.
        for (Source& src : m_sources)
            if (src.live && !src.done && src.strip == c.index)
                src.done = true;
        s.done = true;
        return;
    }
    default: break;
    }
    if (c.op == Op::GainCancel || c.op == Op::GainSet || c.op == Op::GainRamp) {
        GainAutomation* g = gainOf(c);
        if (!g)
            return;
        if (c.op == Op::GainCancel)
            g->cancelFrom(c.frame);
        else if (c.op == Op::GainSet)
            g->setAt(c.value, c.frame);
        else
            g->rampTo(c.value, c.frame);
        return;
    }
    Source& s = m_sources[c.index];
    if (!s.live || s.generation != c.generation)
        return;
    switch (c.op) {
    case Op::SourceStart:
        s.start = c.frame;
        s.offset = c.offset;
        break;
    case Op::SourceStop: s.stop = c.frame; break;
    case Op::SourceLoop: {
        const std::int64_t now = m_clock.load(std::memory_order_relaxed);
        if (s.loop && !c.loop && s.start != kNever && now > s.start && s.buffer->frames() > 0) {
            // Looping stops: this pass plays out from where it is now.
            s.offset = (s.offset + (now - s.start)) % s.buffer->frames();
            s.start = now;
        }
        s.loop = c.loop;
        break;
    }
    case Op::SourceRelease: s.done = true; break;
    default: break;
    }
}

void RenderEngine::mixSource(Source& s, std::int64_t blockStart, int frames) {
    const std::int64_t blockEnd = blockStart + frames;
    if (s.stop <= blockEnd && (s.start == kNever || s.stop <= s.start)) {
        s.done = true; // stopped before it ever started: never sounds
        return;
    }
    if (s.start == kNever || s.start >= blockEnd)
        return;
    const AudioBuffer& buf = *s.buffer;
    const std::int64_t length = buf.frames();
    const std::int64_t from = std::max(blockStart, s.start);
    const std::int64_t to = std::min(blockEnd, s.stop);
    if (from >= to || length <= 0)
        return;
    Strip& strip = m_strips[s.strip];
    if (!strip.touched) {
        std::fill_n(&m_stripLeft[std::size_t(s.strip) * kMaxBlockFrames], frames, 0.0f);
        std::fill_n(&m_stripRight[std::size_t(s.strip) * kMaxBlockFrames], frames, 0.0f);
        strip.touched = true;
    }
    float* outL = &m_stripLeft[std::size_t(s.strip) * kMaxBlockFrames];
    float* outR = &m_stripRight[std::size_t(s.strip) * kMaxBlockFrames];
    const bool constant = s.fade.constantOver(from, int(to - from));
    const float g0 = s.fade.valueAt(from);
    if (!constant)
        s.fade.fill(from, int(to - from), m_gainScratch.data());

    int k = int(from - blockStart);
    const int end = int(to - blockStart);
    std::int64_t pos = s.offset + (from - s.start);
    while (k < end) {
        if (pos >= length) {
            if (!s.loop)
                break;
            pos %= length;
        }
        const int run = int(std::min<std::int64_t>(end - k, length - pos));
        const float* l = buf.left() + pos;
        const float* r = buf.right() + pos;
        if (constant) {
            if (g0 != 0.0f) {
                for (int i = 0; i < run; ++i) {
                    outL[k + i] += l[i] * g0;
                    outR[k + i] += r[i] * g0;
                }
            }
        } else {
            const float* g = m_gainScratch.data() + (k - int(from - blockStart));
            for (int i = 0; i < run; ++i) {
                outL[k + i] += l[i] * g[i];
                outR[k + i] += r[i] * g[i];
            }
        }
        k += run;
        pos += run;
    }
    // Over: stopped, or a buffer that does not loop has run out.
    const std::int64_t endOfSound = s.loop ? kNever : s.start + (length - s.offset);
    if (s.stop <= blockEnd || endOfSound <= blockEnd)
        s.done = true;
}

void RenderEngine::finishSources() {
    for (std::uint32_t i = 0; i < kMaxSources; ++i) {
        Source& s = m_sources[i];
        if (s.live && s.done && m_reports.push({AudioReport::Kind::SourceDone, i, s.generation}))
            s.live = false; // else told again next block
    }
    for (std::uint32_t i = 0; i < kMaxStrips; ++i) {
        Strip& s = m_strips[i];
        if (s.live && s.done && m_reports.push({AudioReport::Kind::StripDone, i, s.generation}))
            s.live = false;
    }
}

void RenderEngine::feedTap(int frames, std::int64_t blockStart) {
    int k = 0;
    while (k < frames) {
        if (m_tapCurrent < 0) {
            std::uint32_t next = 0;
            if (!m_tapFree.pop(next)) {
                m_tapOverruns.fetch_add(1, std::memory_order_relaxed);
                return; // the desk is behind: this audio is not sent
            }
            m_tapCurrent = next;
            m_tapFill = 0;
            m_tap[std::size_t(next)].frame = blockStart + k;
        }
        TapBlock& block = m_tap[std::size_t(m_tapCurrent)];
        const int n = std::min(frames - k, kTapBlockFrames - m_tapFill);
        std::memcpy(block.left + m_tapFill, m_masterLeft.data() + k, std::size_t(n) * sizeof(float));
        std::memcpy(block.right + m_tapFill, m_masterRight.data() + k, std::size_t(n) * sizeof(float));
        m_tapFill += n;
        k += n;
        if (m_tapFill == kTapBlockFrames) {
            if (!m_reports.push({AudioReport::Kind::TapBlock, std::uint32_t(m_tapCurrent), 0}))
                m_tapFree.push(std::uint32_t(m_tapCurrent));
            m_tapCurrent = -1;
        }
    }
}

void RenderEngine::render(float* out, int frames) {
    AudioRenderScope scope;
    frames = std::min(frames, kMaxBlockFrames);
    AudioCommand c;
    while (m_commands.pop(c))
        apply(c);
    if (!running()) {
        std::fill_n(out, std::size_t(frames) * 2, 0.0f);
        return;
    }
    const std::int64_t blockStart = m_clock.load(std::memory_order_relaxed);
    for (Source& s : m_sources)
        if (s.live && !s.done)
            mixSource(s, blockStart, frames);

    std::fill_n(m_masterLeft.data(), frames, 0.0f);
    std::fill_n(m_masterRight.data(), frames, 0.0f);
    for (std::uint32_t i = 0; i < kMaxStrips; ++i) {
        Strip& s = m_strips[i];
        if (s.live)
            s.gain.prune(blockStart);
        if (!s.touched)
            continue;
        s.touched = false;
        if (!s.live || !s.connected)
            continue;
        const float* l = &m_stripLeft[std::size_t(i) * kMaxBlockFrames];
        const float* r = &m_stripRight[std::size_t(i) * kMaxBlockFrames];
        if (s.gain.constantOver(blockStart, frames)) {
            const float g = s.gain.valueAt(blockStart);
            for (int k = 0; k < frames; ++k) {
                m_masterLeft[std::size_t(k)] += l[k] * g;
                m_masterRight[std::size_t(k)] += r[k] * g;
            }
        } else {
            s.gain.fill(blockStart, frames, m_gainScratch.data());
            for (int k = 0; k < frames; ++k) {
                m_masterLeft[std::size_t(k)] += l[k] * m_gainScratch[std::size_t(k)];
                m_masterRight[std::size_t(k)] += r[k] * m_gainScratch[std::size_t(k)];
            }
        }
    }
    if (m_master.constantOver(blockStart, frames)) {
        const float g = m_master.valueAt(blockStart);
        for (int k = 0; k < frames; ++k) {
            m_masterLeft[std::size_t(k)] *= g;
            m_masterRight[std::size_t(k)] *= g;
        }
    } else {
        m_master.fill(blockStart, frames, m_gainScratch.data());
        for (int k = 0; k < frames; ++k) {
            m_masterLeft[std::size_t(k)] *= m_gainScratch[std::size_t(k)];
            m_masterRight[std::size_t(k)] *= m_gainScratch[std::size_t(k)];
        }
    }
    m_master.prune(blockStart);
    for (int k = 0; k < frames; ++k) {
        out[2 * k] = m_masterLeft[std::size_t(k)];
        out[2 * k + 1] = m_masterRight[std::size_t(k)];
    }
    if (m_tapOn.load(std::memory_order_acquire))
        feedTap(frames, blockStart);
    for (Source& s : m_sources)
        if (s.live && !s.done)
            s.fade.prune(blockStart + frames);
    finishSources();
    m_clock.store(blockStart + frames, std::memory_order_release);
}

} // namespace vorn

#include "audio/render_engine.h"

#include "audio/mix_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VORN_HAS_MXCSR 1
#endif

namespace vorn {

namespace {
// One flag per thread, so the desk's thread does not count as rendering while the audio thread is
// inside render().
thread_local bool t_inRender = false;

// Denormals flushed to zero while rendering: a fade's tail would otherwise
// crawl through them at a hundred times the cost. The caller's setting comes
// back afterwards (the offline driver renders on the desk's thread).
class FlushDenormals {
public:
#ifdef VORN_HAS_MXCSR
    FlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040); } // FTZ | DAZ
    ~FlushDenormals() { _mm_setcsr(m_saved); }

private:
    // Restored whole, so the caller's rounding mode and exception masks come back along with the
    // two denormal bits. Without SSE the class is empty and does nothing.
    unsigned m_saved;
#endif
};
} // namespace

// Lock-free: the desk may take the value between the load and the exchange.
void raisePeak(std::atomic<float>& peak, float value) {
    float seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the test is made again against the current value. With
    // the peak at 0.5 and a value of 0.8, a take in between leaves 0: the exchange fails, `seen`
    // becomes 0 and 0.8 is stored on the next try. The loop ends without writing once the stored
    // peak is at least as high.
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// Eight running maxima side by side, so the loop runs in vector registers
// (a single running maximum is a chain the compiler will not split).
float absPeak(const float* x, int n) {
    float lanes[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j)
            lanes[j] = std::max(lanes[j], std::abs(x[k + j]));
    float m = 0.0f;
    // The frames left over after the groups of eight: for 441 frames, 55 groups cover 440 and one
    // is done here. An empty buffer gives 0.
    for (; k < n; ++k)
        m = std::max(m, std::abs(x[k]));
    for (float v : lanes)
        m = std::max(m, v);
    return m;
}

bool insideAudioRender() { return t_inRender; }

// The outer value is kept, not just cleared at the end, so a nested scope leaves the flag true for
// the scope around it.
AudioRenderScope::AudioRenderScope() : m_outer(t_inRender) { t_inRender = true; }
AudioRenderScope::~AudioRenderScope() { t_inRender = m_outer; }

RenderEngine::RenderEngine()
    : m_commands(1 << 16), m_reports(1 << 14), m_sources(kMaxSources), m_strips(kMaxStrips),
      m_stripLeft(std::size_t(kMaxStrips) * kMaxBlockFrames), m_stripRight(std::size_t(kMaxStrips) * kMaxBlockFrames),
      m_gainScratch(kMaxBlockFrames), m_masterLeft(kMaxBlockFrames), m_masterRight(kMaxBlockFrames),
      m_stripPeak(new std::atomic<float>[kMaxStrips]()), m_tap(new TapBlock[kTapBlocks]()), m_tapFree(kTapBlocks) {
    // Every tap block starts out on the free list, so the audio thread can fill all 64 before it
    // needs one back from the desk.
    for (std::uint32_t i = 0; i < kTapBlocks; ++i)
        m_tapFree.push(i);
    // Written once here, so the audio thread never touches a fresh page.
    m_liveSources.resize(kMaxSources, 0);
    // clear() keeps the capacity. An index is listed only while its slot is live, and once, so
    // push_back() in apply() never grows the list on the audio thread.
    m_liveSources.clear();
    m_liveStrips.resize(kMaxStrips, 0);
    m_liveStrips.clear();
}

// Finds the gain a command is meant for, or null when its slot is dead or has passed to another
// generation. A closing strip also gives null, so a late gain command cannot lift the ramp that is
// taking it to silence.
GainAutomation* RenderEngine::gainOf(const AudioCommand& c) {
    switch (c.target) {
    case GainTarget::Master: return &m_master;
    case GainTarget::Strip: {
        Strip& s = m_strips[c.index];
        return s.live && !s.closing && s.generation == c.generation ? &s.gain : nullptr;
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
    const std::int64_t now = m_clock.load(std::memory_order_relaxed);
    switch (c.op) {
    case Op::SourceCreate: {
        Source& s = m_sources[c.index];
        if (!s.live) {
            m_liveSources.push_back(c.index);
            m_liveSourceCount.fetch_add(1, std::memory_order_relaxed);
        }
        s.live = true;
        s.done = false;
        s.generation = c.generation;
        s.strip = c.strip;
        s.stripGeneration = c.stripGeneration;
        s.sound = c.sound;
        s.ring = c.ring;
        s.start = kNever;
        s.offset = 0;
        s.stop = kNever;
        s.endAt = c.sound ? c.sound->frames() : 0;
        s.loop = false;
        s.fade.reset(1.0f);
        s.nextV = -1;
        return;
    }
    case Op::StripCreate: {
        Strip& s = m_strips[c.index];
        if (!s.live) {
            m_liveStrips.push_back(c.index);
            m_liveStripCount.fetch_add(1, std::memory_order_relaxed);
        }
        s.live = true;
        s.closing = false;
        s.closeAt = kNever;
        s.done = false;
        s.touched = false;
        s.generation = c.generation;
        s.gain.reset(c.value);
        m_stripPeak[c.index].store(0.0f, std::memory_order_relaxed);
        return;
    }
    case Op::StripDisconnect: {
        Strip& s = m_strips[c.index];
        if (!s.live || s.generation != c.generation || s.closing)
            return;
        // A short ramp to silence rather than a cut; the sources feeding the
        // strip find it gone on their next block (no scan here).
        s.closing = true;
        s.closeAt = now + kStripCloseFrames;
        s.gain.holdAndRampTo(0.0f, now, s.closeAt);
        return;
    }
    default: break;
    }
    if (c.op == Op::GainCancel || c.op == Op::GainSet || c.op == Op::GainRamp || c.op == Op::GainHoldRamp) {
        GainAutomation* g = gainOf(c);
        if (!g)
            return;
        switch (c.op) {
        case Op::GainCancel: g->cancelFrom(c.frame); break;
        case Op::GainSet: g->setAt(c.value, c.frame); break;
        case Op::GainRamp: g->rampTo(c.value, c.frame); break;
        default: {
            // What lies before this block has been rendered: hold from here.
            const std::int64_t from = std::max(c.frame, now);
            g->holdAndRampTo(c.value, from, std::max(from, c.until));
            break;
        }
        }
        return;
    }
    Source& s = m_sources[c.index];
    if (!s.live || s.generation != c.generation)
        return;
    switch (c.op) {
    case Op::SourceStart:
        // A start that reached the audio thread late plays from its offset now,
        // rather than losing its first samples.
        s.start = std::max(c.frame, now);
        s.offset = c.offset;
        break;
    case Op::SourceStop: s.stop = c.frame; break;
    case Op::SourceLoop: {
        const std::int64_t length = s.sound->frames();
        if (c.loop) {
            s.endAt = kNever;
        } else if (length > 0) {
            // Looping stops: the pass under way plays out to its end. The
            // position keeps counting on, so a streamed body stays in step.
            const std::int64_t at = s.start != kNever && now > s.start ? s.offset + (now - s.start) : s.offset;
            s.endAt = (at / length + 1) * length;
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
    const Strip& owner = m_strips[s.strip];
    if (!owner.live || owner.generation != s.stripGeneration) {
        s.done = true; // its strip has closed: everything feeding it is over
        return;
    }
    if (s.start == kNever || s.stop <= s.start) {
        if (s.stop <= blockEnd)
            s.done = true; // stopped before it ever started: never sounds
        return;
    }
    if (s.start >= blockEnd)
        return;
    const Sound& sound = *s.sound;
    const std::int64_t length = sound.frames();
    if (length <= 0) {
        s.done = true;
        return;
    }
    const std::int64_t head = sound.headFrames();
    const std::int64_t body = length - head;
    const std::int64_t from = std::max(blockStart, s.start);
    const std::int64_t endOfSound = s.endAt == kNever ? kNever : s.start + (s.endAt - s.offset);
    const std::int64_t to = std::min({blockEnd, s.stop, endOfSound});
    if (from < to) {
        Strip& strip = m_strips[s.strip];
        if (!strip.touched) {
            std::fill_n(&m_stripLeft[std::size_t(s.strip) * kMaxBlockFrames], frames, 0.0f);
            std::fill_n(&m_stripRight[std::size_t(s.strip) * kMaxBlockFrames], frames, 0.0f);
            strip.touched = true;
        }
        float* outL = &m_stripLeft[std::size_t(s.strip) * kMaxBlockFrames];
        float* outR = &m_stripRight[std::size_t(s.strip) * kMaxBlockFrames];
        // Most blocks see one linear piece of the fade (flat or one ramp): the gain
        // is then worked out inside the mixing loop; otherwise it comes from a scratch row.
        float v0 = 0, step = 0;
        const bool linear = s.fade.linearOver(from, int(to - from), v0, step);
        const bool silent = linear && v0 == 0.0f && step == 0.0f;
        const bool flat = linear && step == 0.0f;
        // A ramp is worked out inside the loop, but a ring takes a row of gains.
        const bool row = !linear || (!flat && s.ring);
        if (row)
            s.fade.fill(from, int(to - from), m_gainScratch.data());
        const MixKernels& mix = mixKernels();
        int k = int(from - blockStart);
        const int end = int(to - blockStart);
        int j = 0; // frames done since `from`
        std::int64_t v = s.offset + (from - s.start); // the position, counting on over loops
        // The pass over the sound and the frame within it: carried on from the
        // last block, or worked out once when the position jumped.
        std::int64_t pass = s.nextPass;
        std::int64_t pos = s.nextPos;
        if (v != s.nextV) {
            pass = v / length;
            pos = v - pass * length;
        }
        while (k < end) {
            if (pos == length) {
                pos = 0;
                ++pass;
            }
            if (pos < head) {
                const int run = int(std::min<std::int64_t>(end - k, head - pos));
                if (!silent) {
                    const float* l = sound.headLeft() + pos;
                    const float* r = sound.headRight() + pos;
                    if (flat)
                        mix.addScaled(outL + k, outR + k, l, r, v0, run);
                    else if (row)
                        mix.addGained(outL + k, outR + k, l, r, m_gainScratch.data() + j, run);
                    else
                        mix.addRamped(outL + k, outR + k, l, r, v0, step, j, run);
                }
                k += run;
                j += run;
                v += run;
                pos += run;
                continue;
            }
            // The body of a streamed sound, from its ring.
            const int run = int(std::min<std::int64_t>(end - k, length - pos));
            if (s.ring) {
                const std::int64_t bodyFrame = pass * body + (pos - head);
                const int missing = s.ring->mixInto(bodyFrame, run, outL + k, outR + k, flat ? nullptr : m_gainScratch.data() + j, silent ? 0.0f : v0);
                if (missing)
                    m_streamUnderruns.fetch_add(std::uint64_t(missing), std::memory_order_relaxed);
            }
            k += run;
            j += run;
            v += run;
            pos += run;
        }
        s.nextV = v;
        s.nextPass = pass;
        s.nextPos = pos;
    }
    // Over: stopped (also when the stop came after its frame), or a sound
    // that does not loop has run out.
    if (s.stop <= blockEnd || endOfSound <= blockEnd)
        s.done = true;
}

// Reports what is done and frees its slot only if the report was queued; otherwise it stays done
// and listed, is not mixed, and is tried again. Removal moves the last entry into the gap, so `k`
// stands still to look at that entry too.
void RenderEngine::finishSources() {
    for (std::size_t k = 0; k < m_liveSources.size();) {
        const std::uint32_t i = m_liveSources[k];
        Source& s = m_sources[i];
        if (s.done && m_reports.push({AudioReport::Kind::SourceDone, i, s.generation})) {
            s.live = false;
            m_liveSources[k] = m_liveSources.back();
            m_liveSources.pop_back();
            m_liveSourceCount.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        ++k; // still sounding, or told again next block
    }
    for (std::size_t k = 0; k < m_liveStrips.size();) {
        const std::uint32_t i = m_liveStrips[k];
        Strip& s = m_strips[i];
        if (s.done && m_reports.push({AudioReport::Kind::StripDone, i, s.generation})) {
            s.live = false;
            s.touched = false;
            m_liveStrips[k] = m_liveStrips.back();
            m_liveStrips.pop_back();
            m_liveStripCount.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        ++k;
    }
}

void RenderEngine::feedTap(int frames, std::int64_t outputStart) {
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
        }
        TapBlock& block = m_tap[std::size_t(m_tapCurrent)];
        if (m_tapFill == 0)
            block.frame = outputStart + k;
        const int n = std::min(frames - k, kTapBlockFrames - m_tapFill);
        std::memcpy(block.left + m_tapFill, m_masterLeft.data() + k, std::size_t(n) * sizeof(float));
        std::memcpy(block.right + m_tapFill, m_masterRight.data() + k, std::size_t(n) * sizeof(float));
        m_tapFill += n;
        k += n;
        if (m_tapFill == kTapBlockFrames) {
            if (m_reports.push({AudioReport::Kind::TapBlock, std::uint32_t(m_tapCurrent), 0})) {
                m_tapCurrent = -1;
            } else {
                // No room to report it: the block is filled again (the free
                // list belongs to the desk's side, so it is not handed back).
                m_tapOverruns.fetch_add(1, std::memory_order_relaxed);
                m_tapFill = 0;
            }
        }
    }
}

void RenderEngine::render(float* out, int frames) {
    AudioRenderScope scope;
    FlushDenormals flush;
    AudioCommand c;
    bool told = false;
    while (m_commands.pop(c)) {
        apply(c);
        told = true;
    }
    if (!told && longSilent()) {
        // Nothing to mix since the last block: a device's callback only
        // keeps the clock, at the cost of writing its silence.
        std::fill_n(out, std::size_t(frames) * 2, 0.0f);
        m_quietFrames += frames;
        if (running())
            m_clock.store(m_clock.load(std::memory_order_relaxed) + frames, std::memory_order_release);
        return;
    }
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlockFrames);
        renderBlock(out, n);
        out += std::ptrdiff_t(n) * 2;
        frames -= n;
    }
}

void RenderEngine::renderBlock(float* out, int frames) {
    if (!running()) {
        std::fill_n(out, std::size_t(frames) * 2, 0.0f);
        noteQuiet(frames);
        return;
    }
    const std::int64_t blockStart = m_clock.load(std::memory_order_relaxed);
    const std::int64_t blockEnd = blockStart + frames;
    for (std::uint32_t i : m_liveSources) {
        Source& s = m_sources[i];
        if (!s.done)
            mixSource(s, blockStart, frames);
    }

    std::fill_n(m_masterLeft.data(), frames, 0.0f);
    std::fill_n(m_masterRight.data(), frames, 0.0f);
    for (std::uint32_t i : m_liveStrips) {
        Strip& s = m_strips[i];
        s.gain.prune(blockStart);
        const bool touched = s.touched;
        s.touched = false;
        if (s.closing && s.closeAt <= blockEnd)
            s.done = true;
        if (!touched)
            continue;
        const float* l = &m_stripLeft[std::size_t(i) * kMaxBlockFrames];
        const float* r = &m_stripRight[std::size_t(i) * kMaxBlockFrames];
        if (s.gain.constantOver(blockStart, frames)) {
            const float g = s.gain.valueAt(blockStart);
            if (g == 0.0f)
                continue;
            for (int k = 0; k < frames; ++k) {
                m_masterLeft[std::size_t(k)] += l[k] * g;
                m_masterRight[std::size_t(k)] += r[k] * g;
            }
            raisePeak(m_stripPeak[i], std::abs(g) * std::max(absPeak(l, frames), absPeak(r, frames)));
        } else {
            s.gain.fill(blockStart, frames, m_gainScratch.data());
            float peak = 0.0f;
            for (int k = 0; k < frames; ++k) {
                const float gl = l[k] * m_gainScratch[std::size_t(k)];
                const float gr = r[k] * m_gainScratch[std::size_t(k)];
                m_masterLeft[std::size_t(k)] += gl;
                m_masterRight[std::size_t(k)] += gr;
                peak = std::max(peak, std::max(std::abs(gl), std::abs(gr)));
            }
            raisePeak(m_stripPeak[i], peak);
        }
    }
    if (m_master.constantOver(blockStart, frames)) {
        const float g = m_master.valueAt(blockStart);
        if (g != 1.0f) {
            for (int k = 0; k < frames; ++k) {
                m_masterLeft[std::size_t(k)] *= g;
                m_masterRight[std::size_t(k)] *= g;
            }
        }
    } else {
        m_master.fill(blockStart, frames, m_gainScratch.data());
        for (int k = 0; k < frames; ++k) {
            m_masterLeft[std::size_t(k)] *= m_gainScratch[std::size_t(k)];
            m_masterRight[std::size_t(k)] *= m_gainScratch[std::size_t(k)];
        }
    }
    m_master.prune(blockStart);
    std::int64_t outputStart = blockStart;
    if (m_limiterOn.load(std::memory_order_relaxed)) {
        m_limiter.process(m_masterLeft.data(), m_masterRight.data(), frames);
        outputStart -= SafetyLimiter::kDelayFrames;
    }
    for (int k = 0; k < frames; ++k) {
        out[2 * k] = m_masterLeft[std::size_t(k)];
        out[2 * k + 1] = m_masterRight[std::size_t(k)];
    }
    raisePeak(m_masterPeak[0], absPeak(m_masterLeft.data(), frames));
    raisePeak(m_masterPeak[1], absPeak(m_masterRight.data(), frames));
    if (m_tapOn.load(std::memory_order_acquire))
        feedTap(frames, outputStart);
    else
        m_tapFill = 0; // a tap switched on again starts a fresh block, stamped then
    for (std::uint32_t i : m_liveSources) {
        Source& s = m_sources[i];
        if (!s.done)
            s.fade.prune(blockEnd);
    }
    finishSources();
    noteQuiet(frames);
    m_clock.store(blockEnd, std::memory_order_release);
}

} // namespace vorn

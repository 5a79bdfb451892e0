#pragma once

// The render side of the audio platform: a fixed topology of buffer sources,
// each through its own fade gain into a channel strip, every strip into the
// master gain, then the safety limiter, the tap and the output. It is driven
// by plain messages from the desk, each stamped with the frame it applies
// at, and it reports finished sources and strips back the same way.
//
// One render block, in order:
//   1. take every command queued so far (the desk commits them in whole
//      batches, so a block never sees half of one operation);
//   2. while suspended, write silence and stop here (the clock stands);
//   3. mix each live source into its strip, through its fade, split at every
//      start, stop and ramp inside the block; a source whose strip is gone or
//      disconnected is over;
//   4. sum the strips through their gains, then apply the master gain;
//   5. the safety limiter (1 ms look-ahead, so the output is 47 frames late);
//   6. write the output and hand full 960-frame blocks to the tap;
//   7. report finished sources and strips, advance the clock.
// Blocks longer than kMaxBlockFrames are rendered as several blocks.
//
// When a queue is full: the desk keeps commands it could not queue, in order
// and in whole batches, and queues them before anything newer (the audio
// thread never waits for them). A report that finds the report queue full is
// tried again on the next block; a tap block that cannot be reported is
// overwritten and counted as an overrun.
//
// Threading: render() runs on the audio thread (or the caller of the offline
// driver) and never allocates, frees, locks or waits; every buffer it touches
// was written at construction. The desk only pushes commands and pops
// reports, through the two queues, and hands tap blocks back through a third.

#include "audio/sound.h"
#include "audio/stream_ring.h"
#include "audio/automation.h"
#include "audio/limiter.h"
#include "audio/spsc_queue.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace vorn {

inline constexpr int kMaxBlockFrames = 1024;
inline constexpr int kMaxSources = 2048;
inline constexpr int kMaxStrips = 512;
inline constexpr int kTapBlockFrames = 960;
inline constexpr int kTapBlocks = 64;
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

enum class GainTarget : std::uint8_t { Master, Strip, Source };

struct AudioCommand {
    enum class Op : std::uint8_t {
        SourceCreate, // index, generation, strip, stripGeneration, sound, ring (streamed sounds)
        SourceStart,  // frame = start, offset
        SourceStop,   // frame
        SourceLoop,   // loop
        SourceRelease,
        StripCreate, // index, generation, value = initial gain
        StripDisconnect,
        GainCancel, // target, frame
        GainSet,    // target, frame, value
        GainRamp,   // target, frame, value
        GainHoldRamp, // target, frame = from, until = to, value: hold the value in effect, then ramp
    };
    Op op = Op::GainSet;
    GainTarget target = GainTarget::Master;
    bool loop = false;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    std::uint32_t strip = 0;
    std::uint32_t stripGeneration = 0;
    std::int64_t frame = 0;
    std::int64_t until = 0;
    std::int64_t offset = 0;
    float value = 0;
    const Sound* sound = nullptr;
    StreamRing* ring = nullptr;
};

struct AudioReport {
    enum class Kind : std::uint8_t { SourceDone, StripDone, TapBlock };
    Kind kind = Kind::SourceDone;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
};

// One block of the master mix handed to the desk: planar stereo.
struct TapBlock {
    float left[kTapBlockFrames];
    float right[kTapBlockFrames];
    std::int64_t frame = 0; // audio-clock frame of the first sample
};

class RenderEngine {
public:
    RenderEngine();

    // Audio thread. Writes `frames` interleaved stereo frames and advances
    // the clock, or writes silence and leaves the clock alone while suspended.
    void render(float* interleaved, int frames);

    std::int64_t frame() const { return m_clock.load(std::memory_order_acquire); }
    void setRunning(bool running) { m_running.store(running, std::memory_order_release); }
    bool running() const { return m_running.load(std::memory_order_acquire); }
    // Nothing has sounded for a second, the tap is off and no command waits:
    // a driver that keeps its own time (the null driver) may stop calling
    // render until the desk wakes it, and the clock stands meanwhile, as it
    // does while suspended. Audio thread, after a render.
    bool resting() const { return longSilent() && m_commands.empty(); }
    void setTapEnabled(bool on) { m_tapOn.store(on, std::memory_order_release); }
    // The limiter is always on in the desk; tests of the mix itself and the
    // benchmark that prices the limiter turn it off before rendering starts.
    void setLimiterEnabled(bool on) { m_limiterOn.store(on, std::memory_order_release); }
    // How late the output is behind the clock, in frames.
    int outputDelayFrames() const { return m_limiterOn.load(std::memory_order_acquire) ? SafetyLimiter::kDelayFrames : 0; }

    // Desk side of the queues.
    SpscQueue<AudioCommand>& commands() { return m_commands; }
    SpscQueue<AudioReport>& reports() { return m_reports; }
    // Tap blocks travel by index: the desk reads tapBlock(i) after a TapBlock
    // report and gives the index back with returnTapBlock.
    const TapBlock& tapBlock(std::uint32_t i) const { return m_tap[i]; }
    bool returnTapBlock(std::uint32_t i) { return m_tapFree.push(i); }
    std::uint64_t tapOverruns() const { return m_tapOverruns.load(std::memory_order_relaxed); }
    // Frames of streamed sound that were not there in time and sounded as silence.
    std::uint64_t streamUnderrunFrames() const { return m_streamUnderruns.load(std::memory_order_relaxed); }
    // Sources and strips the audio thread still holds (for tests, after the
    // last report was taken).
    int liveSourcesOnAudioThread() const { return m_liveSourceCount.load(std::memory_order_acquire); }
    int liveStripsOnAudioThread() const { return m_liveStripCount.load(std::memory_order_acquire); }
    // Meters: the highest absolute sample since the last take (a strip's
    // after its gain, the master's after the limiter), and zero again. The
    // audio thread only raises them; the desk polls, at 30 Hz or so.
    float takeStripPeak(std::uint32_t strip) { return m_stripPeak[strip].exchange(0.0f, std::memory_order_relaxed); }
    float takeMasterPeak(int side) { return m_masterPeak[side & 1].exchange(0.0f, std::memory_order_relaxed); }

private:
    struct Source {
        bool live = false;    // created and not yet reported done
        bool done = false;    // finished, report not yet sent
        std::uint32_t generation = 0;
        std::uint32_t strip = 0;
        std::uint32_t stripGeneration = 0;
        const Sound* sound = nullptr;
        StreamRing* ring = nullptr;
        std::int64_t start = kNever;
        std::int64_t offset = 0; // the frame heard at `start`; grows past the end on a loop
        std::int64_t stop = kNever;
        std::int64_t endAt = kNever; // where the sound ends (in offset terms) once it no longer loops
        bool loop = false;
        GainAutomation fade{1.0f};
        // Where the last block left off: the position counted over loops, and
        // its place in the sound (the pass and the frame within it), so the
        // next block goes on without a division.
        std::int64_t nextV = -1;
        std::int64_t nextPass = 0;
        std::int64_t nextPos = 0;
    };
    struct Strip {
        bool live = false;
        bool closing = false; // disconnected: ramping to 0 until closeAt
        bool done = false;
        std::int64_t closeAt = kNever;
        std::uint32_t generation = 0;
        bool touched = false;
        GainAutomation gain{1.0f};
    };

    void renderBlock(float* interleaved, int frames);
    void apply(const AudioCommand& c);
    GainAutomation* gainOf(const AudioCommand& c);
    void mixSource(Source& s, std::int64_t blockStart, int frames);
    void finishSources();
    void feedTap(int frames, std::int64_t outputStart);

    SpscQueue<AudioCommand> m_commands;
    SpscQueue<AudioReport> m_reports;
    std::vector<Source> m_sources;
    std::vector<Strip> m_strips;
    // Indices of live sources and strips; reserved once, so adding never allocates.
    std::vector<std::uint32_t> m_liveSources;
    std::vector<std::uint32_t> m_liveStrips;
    std::vector<float> m_stripLeft;  // kMaxStrips × kMaxBlockFrames
    std::vector<float> m_stripRight;
    std::vector<float> m_gainScratch;
    std::vector<float> m_masterLeft;
    std::vector<float> m_masterRight;
    GainAutomation m_master{1.0f};
    SafetyLimiter m_limiter{kMaxBlockFrames};
    std::atomic<bool> m_limiterOn{true};
    std::atomic<std::int64_t> m_clock{0};
    std::int64_t m_quietFrames = 0; // rendered since anything last sounded (audio thread)
    // Counts a block as quiet while no source or strip is live (a suspended
    // sound is not quiet: it goes on when resumed).
    void noteQuiet(int frames) {
        m_quietFrames = m_liveSources.empty() && m_liveStrips.empty() ? m_quietFrames + frames : 0;
    }
    // A second of frames with no source or strip live, and no tap: every
    // block until the next command is silence.
    bool longSilent() const { return m_quietFrames >= kSampleRate && !m_tapOn.load(std::memory_order_acquire); }
    std::atomic<bool> m_running{false};
    std::atomic<int> m_liveSourceCount{0};
    std::atomic<int> m_liveStripCount{0};
    std::unique_ptr<std::atomic<float>[]> m_stripPeak;
    std::atomic<float> m_masterPeak[2]{};

    std::unique_ptr<TapBlock[]> m_tap;
    SpscQueue<std::uint32_t> m_tapFree;
    std::atomic<bool> m_tapOn{false};
    std::atomic<std::uint64_t> m_tapOverruns{0};
    std::atomic<std::uint64_t> m_streamUnderruns{0};
    std::int64_t m_tapCurrent = -1; // index of the block being filled
    int m_tapFill = 0;
};

// The strip's closing ramp: a disconnected strip falls silent over this
// many frames (5 ms) instead of cutting the wave.
inline constexpr std::int64_t kStripCloseFrames = 240;

// True while the calling thread is inside RenderEngine::render; the tests'
// allocation guard reads it.
bool insideAudioRender();

// Marks the calling thread as rendering for its lifetime (render() uses it;
// tests use it to check the guard).
class AudioRenderScope {
public:
    AudioRenderScope();
    ~AudioRenderScope();
    AudioRenderScope(const AudioRenderScope&) = delete;
    AudioRenderScope& operator=(const AudioRenderScope&) = delete;

private:
    bool m_outer;
};

} // namespace vorn

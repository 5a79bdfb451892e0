#pragma once

// The render side of the audio platform: a fixed topology of buffer sources,
// each through its own fade gain into a channel strip, every strip into the
// master gain, then the tap and the output. It is driven by plain messages
// from the desk, each stamped with the frame it applies at, and it reports
// finished sources and strips back the same way.
//
// Threading: render() runs on the audio thread (or the caller of the offline
// driver) and never allocates, frees, locks or waits. The desk only pushes
// commands and pops reports, through the two queues.

#include "audio/audio_buffer.h"
#include "audio/automation.h"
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
        SourceCreate, // index, generation, strip, buffer
        SourceStart,  // frame = start, offset
        SourceStop,   // frame
        SourceLoop,   // loop
        SourceRelease,
        StripCreate, // index, generation, value = initial gain
        StripDisconnect,
        GainCancel, // target, frame
        GainSet,    // target, frame, value
        GainRamp,   // target, frame, value
    };
    Op op = Op::GainSet;
    GainTarget target = GainTarget::Master;
    bool loop = false;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    std::uint32_t strip = 0;
    std::int64_t frame = 0;
    std::int64_t offset = 0;
    float value = 0;
    const AudioBuffer* buffer = nullptr;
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

    // Audio thread. Writes `frames` interleaved stereo frames (at most
    // kMaxBlockFrames) and advances the clock, or writes silence and leaves
    // the clock alone while suspended.
    void render(float* interleaved, int frames);

    std::int64_t frame() const { return m_clock.load(std::memory_order_acquire); }
    void setRunning(bool running) { m_running.store(running, std::memory_order_release); }
    bool running() const { return m_running.load(std::memory_order_acquire); }
    void setTapEnabled(bool on) { m_tapOn.store(on, std::memory_order_release); }

    // Desk side of the queues.
    SpscQueue<AudioCommand>& commands() { return m_commands; }
    SpscQueue<AudioReport>& reports() { return m_reports; }
    // Tap blocks travel by index: the desk reads tapBlock(i) after a TapBlock
    // report and gives the index back with returnTapBlock.
    const TapBlock& tapBlock(std::uint32_t i) const { return m_tap[i]; }
    bool returnTapBlock(std::uint32_t i) { return m_tapFree.push(i); }
    std::uint64_t tapOverruns() const { return m_tapOverruns.load(std::memory_order_relaxed); }

private:
    struct Source {
        bool live = false;    // created and not yet reported done
        bool done = false;    // finished, report not yet sent
        std::uint32_t generation = 0;
        std::uint32_t strip = 0;
        const AudioBuffer* buffer = nullptr;
        std::int64_t start = kNever;
        std::int64_t offset = 0;
        std::int64_t stop = kNever;
        bool loop = false;
        GainAutomation fade{1.0f};
    };
    struct Strip {
        bool live = false;
        bool connected = false;
        bool done = false;
        std::uint32_t generation = 0;
        bool touched = false;
        GainAutomation gain{1.0f};
    };

    void apply(const AudioCommand& c);
    GainAutomation* gainOf(const AudioCommand& c);
    void mixSource(Source& s, std::int64_t blockStart, int frames);
    void finishSources();
    void feedTap(int frames, std::int64_t blockStart);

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
    std::atomic<std::int64_t> m_clock{0};
    std::atomic<bool> m_running{false};

    std::unique_ptr<TapBlock[]> m_tap;
    SpscQueue<std::uint32_t> m_tapFree;
    std::atomic<bool> m_tapOn{false};
    std::atomic<std::uint64_t> m_tapOverruns{0};
    std::int64_t m_tapCurrent = -1; // index of the block being filled
    int m_tapFill = 0;
};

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

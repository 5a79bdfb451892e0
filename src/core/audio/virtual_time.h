#pragma once

// Moves virtual desk time and the offline audio clock forward together
// (1 ms = 48 frames), firing each due timer in order at its own time. Tests
// and benchmarks use it, so nothing waits on a real clock.
//
// Threading: GUI thread, with an offline audio context.

#include "audio/audio_context.h"
#include "util/timer_service.h"

#include <functional>

namespace vorn {

using HeardFn = std::function<void(const float* interleaved, std::int64_t frames)>;

// ctx may be null (no audio side yet): then only the timers move. heard gets
// every rendered frame.
void advanceVirtualTime(VirtualTimerService& timers, AudioContext* ctx, qint64 ms, const HeardFn& heard = {});

} // namespace vorn

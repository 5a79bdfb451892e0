/*
 * Steps the timers to a target time, rendering audio up to each due timer before firing it, so its
 * callback finds both clocks at the same moment.
 */
#include "audio/virtual_time.h"

#include <vector>

namespace vorn {

namespace {
void renderTo(AudioContext* ctx, qint64 ms, const HeardFn& heard) {
    if (!ctx)
        return;
    // Measured from the absolute position, so rounding cannot build up: at 1000 ms with 47000
    // frames done, 1000 remain.
    const std::int64_t n = ms * (kSampleRate / 1000) - ctx->currentFrame();
    if (n <= 0)
        return;
    if (!heard) {
        ctx->renderOffline(n);
        return;
    }
    std::vector<float> out(std::size_t(n) * 2);
    ctx->renderOffline(n, out.data());
    heard(out.data(), n);
}
} // namespace

void advanceVirtualTime(VirtualTimerService& timers, AudioContext* ctx, qint64 ms, const HeardFn& heard) {
    const qint64 target = timers.nowMs() + ms;
    for (;;) {
        const qint64 due = timers.nextDueMs();
        if (due < 0 || due > target)
            break;
        renderTo(ctx, due, heard);
        timers.fireNext();
    }
    renderTo(ctx, target, heard);
    timers.advance(target - timers.nowMs());
}

} // namespace vorn

/*
 * Checks that rendering audio allocates no memory, by comparing a count of allocations before and
 * after. A deliberate allocation first proves that the counter works; then an offline render and a
 * stress run of the null driver must leave it unchanged.
 */
#include "audio/audio_context.h"
#include "playback/engine.h"

#include "support/alloc_guard.h"
#include "support/event_loop.h"
#include "support/null_driver_stress.h"
#include "support/virtual_audio.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(RealTime, TheGuardSeesAnAllocationInsideTheRenderLoop) {
    long before = test::audioThreadAllocations();
    {
        AudioRenderScope rendering;
        auto* p = new int(1);
        delete p;
    }
    EXPECT_EQ(test::audioThreadAllocations() - before, 2);
    // The new and the delete count as one each, and this deliberate pair is excused.
    test::excuseAudioAllocations(2);

    before = test::audioThreadAllocations();
    AudioContext ctx;
    auto strip = ctx.createStrip();
    auto source = ctx.createSource(*strip, test::constantBuffer(1, 0.5f));
    source->start(0);
    ctx.renderOffline(4800);
    EXPECT_EQ(test::audioThreadAllocations(), before); // rendering alone allocates nothing
}

TEST(RealTime, ThousandsOfCommandsWhileTheNullDriverRenders) {
    const long before = test::audioThreadAllocations();
    test::hammerTheNullDriver();
    EXPECT_EQ(test::audioThreadAllocations(), before);
}

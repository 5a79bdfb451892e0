/*
 * Shows that the guard's counters notice what they are there for. Each block opens an
 * AudioRenderScope, under which this thread passes for one that is rendering, and does forbidden
 * work; readings taken outside the blocks are then compared. The closing malloc and free run with
 * no scope open and must leave the total unchanged.
 */
#include "rt/render_guard.h"

#include "audio/render_engine.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <mutex>
#include <thread>

using namespace vorn;

TEST(RenderGuard, SeesMallocQStringLocksAndSleepsInsideTheRenderLoopOnly) {
    auto before = rt::forbiddenSoFar();
    {
        AudioRenderScope rendering;
        void* volatile p = std::malloc(32); // volatile: the pair is not optimised away
        std::free(p);
    }
    auto now = rt::forbiddenSoFar();
    EXPECT_GE(now.allocations - before.allocations, 1);
    EXPECT_GE(now.releases - before.releases, 1);

    before = now;
    {
        AudioRenderScope rendering;
        // QString keeps its characters on the heap, so building this text has to allocate.
        const QString text = QString::number(123456789) + QStringLiteral(" frames");
        EXPECT_FALSE(text.isEmpty());
    }
    now = rt::forbiddenSoFar();
    EXPECT_GE(now.allocations - before.allocations, 1);

    before = now;
    {
        AudioRenderScope rendering;
        std::mutex m;
        m.lock();
        m.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
    now = rt::forbiddenSoFar();
    EXPECT_GE(now.locks - before.locks, 1);
    // sleeps covers both nanosleep and clock_nanosleep, so it does not matter which one sleep_for
    // uses.
    EXPECT_GE(now.sleeps - before.sleeps, 1);

    // Outside the loop nothing is counted.
    before = now;
    void* volatile p = std::malloc(32);
    std::free(p);
    EXPECT_EQ(rt::forbiddenSoFar().total(), before.total());
}

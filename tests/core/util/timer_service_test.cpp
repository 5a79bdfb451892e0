/*
 * Moves a VirtualTimerService forward by hand and checks which callbacks ran, in what order and at
 * what time.
 */
#include "util/timer_service.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorn;

TEST(VirtualTimers, FireInDueOrderAtTheirOwnTime) {
    VirtualTimerService timers;
    std::string log;
    timers.after(300, [&] { log += "c@" + std::to_string(timers.nowMs()) + " "; });
    timers.after(100, [&] { log += "a@" + std::to_string(timers.nowMs()) + " "; });
    timers.after(100, [&] { log += "b@" + std::to_string(timers.nowMs()) + " "; });
    const auto every = timers.every(250, [&] { log += "e@" + std::to_string(timers.nowMs()) + " "; });
    timers.advance(99);
    EXPECT_EQ(log, "");
    // The clock goes from 99 to 550, so the repeat runs at 250 and 500 and is next due at 750.
    timers.advance(451);
    EXPECT_EQ(log, "a@100 b@100 e@250 c@300 e@500 ");
    EXPECT_EQ(timers.nowMs(), 550);
    // A repeat stays armed until cancelled, so without this pending() could not reach 0.
    timers.cancel(every);
    timers.advance(1000);
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(VirtualTimers, ATimerMayCancelItselfOrArmAnother) {
    VirtualTimerService timers;
    int ticks = 0;
    TimerService::TimerId id = 0;
    // id is captured by reference, because every() returns it only after the callback is built.
    id = timers.every(10, [&] {
        if (++ticks == 3)
            timers.cancel(id);
    });
    bool chained = false;
    timers.after(5, [&] { timers.after(0, [&] { chained = true; }); });
    timers.advance(100);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(chained);
}

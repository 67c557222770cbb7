// The blink clock's rules over the real kernel timer, with no event loop:
// wait for the handle, then ask whether a tick is due, as each window's loop
// does. Every bound comes from clock readings taken around the calls: a tick
// may come late on a busy machine, never early, and never while the clock is
// off. The same source runs on Linux and, under wine, on Windows.

#include "clock/BlinkClockState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Far longer than any period here: only a clock that never ticks reaches it.
constexpr auto NoTick = 5s;
// The clocks of the kernel and of the test may round differently.
constexpr auto Rounding = 1ms;

class BlinkClockStateTest : public testing::Test {
protected:
    // The moment before the call that lays the grid.
    Clock::time_point switchOn() {
        const Clock::time_point before = Clock::now();
        clock.setEnabled(true);
        return before;
    }
    Clock::time_point newInterval(int ms) {
        const Clock::time_point before = Clock::now();
        clock.setInterval(ms);
        return before;
    }

    // When the next tick was taken; fails the test when none comes.
    Clock::time_point nextTick() {
        if (!ticksWithin(NoTick)) {
            ADD_FAILURE() << "no tick";
        }
        return Clock::now();
    }

    // Whether a tick came within the time. The handle may signal with no
    // tick due (a wake-up left from before a stop): that is no tick.
    bool ticksWithin(Clock::duration time) {
        const Clock::time_point limit = Clock::now() + time;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
            if (left.count() <= 0 || !clock.wait(left)) {
                return false;
            }
            if (clock.expired()) {
                return true;
            }
        }
    }

    BlinkClockState clock;
};

TEST_F(BlinkClockStateTest, GivesNoTickUntilSwitchedOnWithAnInterval) {
    clock.setEnabled(true); // interval 0: no ticks
    EXPECT_FALSE(ticksWithin(150ms));
    clock.setEnabled(false);
    clock.setInterval(20); // not switched on
    EXPECT_FALSE(ticksWithin(150ms));
    EXPECT_EQ(clock.interval(), 20);
    EXPECT_FALSE(clock.isEnabled());
    clock.setInterval(-5);
    EXPECT_EQ(clock.interval(), 0);
}

// The grid is laid by the switch on, not by the interval set before it.
TEST_F(BlinkClockStateTest, TheFirstTickComesOnePeriodAfterTheSwitchOn) {
    clock.setInterval(60);
    std::this_thread::sleep_for(40ms);
    const Clock::time_point on = switchOn();
    EXPECT_TRUE(clock.isEnabled());
    EXPECT_GE(nextTick() - on, 60ms - Rounding);
    EXPECT_GE(nextTick() - on, 120ms - Rounding);
}

TEST_F(BlinkClockStateTest, ANewIntervalWhileOnLaysTheGridFromNow) {
    clock.setInterval(40);
    switchOn();
    nextTick();
    // The old grid would tick 40 ms from its last point, the new one 250 ms
    // from now.
    const Clock::time_point rearmed = newInterval(250);
    EXPECT_GE(nextTick() - rearmed, 250ms - Rounding);
    EXPECT_GE(nextTick() - rearmed, 500ms - Rounding);
}

TEST_F(BlinkClockStateTest, AStallGivesOneTickAndTheGridGoesOn) {
    clock.setInterval(50);
    const Clock::time_point on = switchOn();
    std::this_thread::sleep_until(on + 175ms); // three points passed
    const Clock::time_point first = Clock::now();
    EXPECT_TRUE(clock.expired());
    const bool again = clock.expired();
    // A second tick only where a grid point lay between the two calls.
    EXPECT_TRUE(!again || (Clock::now() - on) / 50ms > (first - on) / 50ms)
        << "a second tick for the same stall";
    // The next on the old grid, at 200 ms or after, not one period after
    // the stall was taken.
    EXPECT_GE(nextTick() - on, 200ms - Rounding);
}

TEST_F(BlinkClockStateTest, SwitchingOffStopsTheTicksAndDropsOneAlreadyDue) {
    clock.setInterval(20);
    switchOn();
    std::this_thread::sleep_for(50ms); // due, not yet taken
    clock.setEnabled(false);
    EXPECT_FALSE(clock.isEnabled());
    EXPECT_FALSE(clock.expired());
    EXPECT_FALSE(ticksWithin(100ms));

    // On again: a fresh grid from the switch on.
    const Clock::time_point on = switchOn();
    EXPECT_GE(nextTick() - on, 20ms - Rounding);
}

TEST_F(BlinkClockStateTest, IntervalZeroWhileOnStopsTheTicks) {
    clock.setInterval(20);
    switchOn();
    nextTick();
    clock.setInterval(0);
    EXPECT_TRUE(clock.isEnabled());
    EXPECT_FALSE(ticksWithin(100ms));
}

} // namespace

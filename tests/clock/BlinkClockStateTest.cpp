// The blink clock's rules over the real kernel timer, with no event loop:
// wait for the handle, then ask whether a tick is due, as each window's loop
// does. Every bound comes from clock readings taken around the calls: a tick
// may come late on a busy machine, never early, never later than a quarter of
// the period after its point, and never while the clock is off. The rule's
// cases one by one, on a clock of the test's own, are TickRuleTest's. The
// same source runs on Linux and, under wine, on Windows.

#include "clock/BlinkClockState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Far longer than any period here: only a clock that never ticks reaches it.
constexpr auto NoTick = 5s;
// The clocks of the kernel and of the test may round differently.
constexpr auto Rounding = 1ms;
// How many times a case that depends on when it looks begins again.
constexpr int Attempts = 5;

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

    // For a case that sleeps to a moment on a grid and looks once: on a busy
    // machine the look may come too late to tell what it should (a later
    // point passed meanwhile). attempt lays the grid, looks, and returns
    // whether its look told; it runs again on a fresh grid until one does, a
    // few times.
    void untilALookTells(const std::function<bool()>& attempt) {
        for (int k = 0; k < Attempts; ++k) {
            clock.setEnabled(false);
            if (attempt()) {
                return;
            }
        }
        ADD_FAILURE() << "the machine never looked in time";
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

TEST_F(BlinkClockStateTest, ALookLateByAQuarterOfThePeriodAtTheMostGivesTheTick) {
    clock.setInterval(200);
    untilALookTells([&] {
        const Clock::time_point on = switchOn();
        std::this_thread::sleep_until(on + 210ms);
        const bool due = clock.expired();
        // Late by no more than this.
        if (Clock::now() - on - 200ms > 50ms - Rounding) {
            return false;
        }
        EXPECT_TRUE(due) << "a tick 10 ms late dropped";
        return true;
    });
}

TEST_F(BlinkClockStateTest, AStallPastAQuarterOfThePeriodDropsThePointAndTheGridGoesOn) {
    clock.setInterval(100);
    untilALookTells([&] {
        const Clock::time_point on = switchOn();
        const Clock::time_point laid = Clock::now();
        std::this_thread::sleep_until(on + 350ms); // three points passed
        const Clock::time_point before = Clock::now();
        const bool due = clock.expired();
        // The latest point found is the third, late by more than 25 ms.
        if (before - laid - 300ms <= 25ms + Rounding || Clock::now() - on >= 400ms - Rounding) {
            return false;
        }
        EXPECT_FALSE(due) << "a tick 50 ms late given";
        // Not at once: the next point, or one after it on a busy machine.
        // That it lies on the old grid is KernelTimerTest's.
        EXPECT_GE(nextTick() - on, 400ms - Rounding);
        return true;
    });
}

// A device call returns 10 ms after a point: within the quarter, yet the
// point passed during the call, and gives no tick.
TEST_F(BlinkClockStateTest, PointsPassedBeforeACallReturnedGiveNoTick) {
    clock.setInterval(200);
    untilALookTells([&] {
        const Clock::time_point on = switchOn();
        std::this_thread::sleep_until(on + 210ms);
        clock.skipPassedPoints();
        const bool due = clock.expired();
        if (Clock::now() - on >= 400ms - Rounding) {
            return false;
        }
        EXPECT_FALSE(due) << "a tick for a point passed during the call";
        EXPECT_GE(nextTick() - on, 400ms - Rounding);
        return true;
    });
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

// The blink clock's kernel timer, driven as the event loop drives it: wait for
// its handle to signal, then ask how many grid points have passed and how
// long ago the latest did. The same source runs against timerfd on Linux and
// the waitable timer on Windows.

#include "clock/KernelTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Far longer than any period here: only a timer that never fires reaches it.
constexpr auto NoSignal = 5s;

// The grid laid by a start: its origin lies between the two readings of the
// clock taken either side of the call.
class Grid {
public:
    Grid(KernelTimer& timer, Clock::duration period) : period_(period) {
        before_ = Clock::now();
        timer.start(period);
        after_ = Clock::now();
    }

    // One expirations() call as the event loop makes it, checked against the
    // grid: the running total must be the number of grid points passed at
    // some instant during the call, and the time since the latest of them
    // how long before that instant it passed. A timer that drifts, counts
    // early, loses points or times them by another reading fails this,
    // however late the call comes.
    std::uint64_t count(KernelTimer& timer) {
        const auto callStart = Clock::now();
        const GridPoints found = timer.expirations();
        const auto callEnd = Clock::now();
        total_ += found.passed;
        EXPECT_GE(total_, pointsIn(callStart - after_ - Rounding)) << "grid points lost";
        EXPECT_LE(total_, pointsIn(callEnd - before_ + Rounding)) << "grid points counted early";
        if (found.passed == 0) {
            EXPECT_EQ(found.sinceLatest.count(), 0) << "timed with no point found";
        } else {
            const auto latest = static_cast<std::int64_t>(total_) * period_;
            EXPECT_GE(found.sinceLatest, callStart - after_ - latest - Rounding);
            EXPECT_LE(found.sinceLatest, callEnd - before_ - latest + Rounding);
        }
        return found.passed;
    }

    // Waits for the signal and counts, until a call counts something.
    std::uint64_t next(KernelTimer& timer) {
        for (;;) {
            if (!timer.wait(NoSignal)) {
                ADD_FAILURE() << "no expiry";
                return 0;
            }
            if (const std::uint64_t fresh = count(timer)) {
                return fresh;
            }
        }
    }

    // How far into its period the grid is now, at the most.
    Clock::duration phase() const { return (Clock::now() - before_ + Rounding) % period_; }
    Clock::time_point point(int k) const { return after_ + k * period_; }

private:
    // The clocks of the kernel and of the test may round differently.
    static constexpr Clock::duration Rounding = 1ms;

    std::uint64_t pointsIn(Clock::duration elapsed) const {
        return elapsed < Clock::duration::zero() ? 0
                                                 : static_cast<std::uint64_t>(elapsed / period_);
    }

    Clock::duration period_;
    Clock::time_point before_;
    Clock::time_point after_;
    std::uint64_t total_ = 0;
};

TEST(KernelTimerTest, EachExpiryCountsTheGridPointsPassedAndComesEarlyInItsPeriod) {
    KernelTimer timer;
    Grid grid(timer, 100ms);
    for (int tick = 0; tick < 8; ++tick) {
        grid.next(timer);
        // Generous: the wake-up belongs to the point just passed, not to a
        // grid that slipped by some fraction of a period.
        EXPECT_LT(grid.phase(), 50ms) << "tick " << tick;
    }
}

TEST(KernelTimerTest, AStallGivesOneCountOfAllPointsPassedAndTheGridGoesOn) {
    KernelTimer timer;
    Grid grid(timer, 100ms);
    std::this_thread::sleep_until(grid.point(3) + 50ms);

    EXPECT_GE(grid.next(timer), 3U) << "the stall's points come in one call";
    // The next expiry lies on the old grid, not one period after the stall.
    EXPECT_EQ(grid.next(timer), 1U);
    EXPECT_LT(grid.phase(), 50ms);
}

TEST(KernelTimerTest, AStopEndsTheExpiriesAndAStartLaysAFreshGrid) {
    KernelTimer timer;
    timer.start(30ms);
    std::this_thread::sleep_for(45ms); // one expiry pending, not read
    timer.stop();
    EXPECT_EQ(timer.expirations().passed, 0U);
    if (timer.wait(100ms)) {
        EXPECT_EQ(timer.expirations().passed, 0U) << "an expiry after the stop";
    }

    Grid grid(timer, 200ms);
    EXPECT_EQ(grid.count(timer), 0U) << "the old grid's expiry came through";
    EXPECT_EQ(grid.next(timer), 1U);
}

TEST(KernelTimerTest, ANewStartReplacesTheRunningGrid) {
    KernelTimer timer;
    timer.start(1s);
    // Counted against the new grid: the old one would lose 24 points of it.
    Grid grid(timer, 40ms);
    grid.next(timer);
    grid.next(timer);
}

} // namespace

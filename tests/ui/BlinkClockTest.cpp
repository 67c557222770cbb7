// The blink clock in a real Qt event loop: idle until armed, ticks on a grid
// from the moment it is armed, one tick after a stall, re-armed by a new
// interval. Bounds are loose; the precision is measured by a benchmark.

#include "ui/qt/BlinkClock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - start).count();
}

class BlinkClockTest : public testing::Test {
protected:
    BlinkClockTest() {
        QObject::connect(&clock, &BlinkClock::Timer, [this] {
            ticks.push_back(Clock::now());
            if (onTick) {
                onTick(ticks.size());
            }
        });
    }

    void arm(int ms) {
        clock.setInterval(ms);
        armed = Clock::now();
        clock.setEnabled(true);
    }

    BlinkClock clock;
    std::vector<Clock::time_point> ticks;
    std::function<void(std::size_t)> onTick;
    Clock::time_point armed;
};

TEST_F(BlinkClockTest, GivesNoTickUntilArmedWithAnIntervalAndSwitchedOn) {
    clock.setEnabled(true); // interval 0: no ticks
    QTest::qWait(150);
    clock.setEnabled(false);
    clock.setInterval(20); // not switched on
    QTest::qWait(150);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(clock.interval(), 20);
    EXPECT_FALSE(clock.isEnabled());
}

TEST_F(BlinkClockTest, TicksLieOnAGridFromTheArmingWithoutDrift) {
    arm(25);
    QTest::qWait(25 * 20 + 12);
    ASSERT_GE(ticks.size(), 18U);
    ASSERT_LE(ticks.size(), 21U);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double due = 25.0 * static_cast<double>(k + 1);
        const double at = msSince(armed, ticks[k]);
        EXPECT_GE(at, due - 0.5) << "tick " << k << " came early";
        EXPECT_LT(at, due + 15) << "tick " << k << " came late";
    }
}

TEST_F(BlinkClockTest, AStallGivesOneTickAndTheGridGoesOn) {
    onTick = [](std::size_t n) {
        if (n == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(135)); // misses two ticks
        }
    };
    arm(50);
    QTest::qWait(50 * 5 + 20);
    // Due at 50, (100, 150 missed) 185 at once after the stall, then 200, 250.
    ASSERT_EQ(ticks.size(), 4U);
    EXPECT_NEAR(msSince(armed, ticks[1]), 185, 15);
    EXPECT_NEAR(msSince(armed, ticks[2]), 200, 15);
    EXPECT_NEAR(msSince(armed, ticks[3]), 250, 15);
}

TEST_F(BlinkClockTest, ANewIntervalWhileOnLaysTheGridFromNow) {
    arm(40);
    QTest::qWait(60); // one tick at 40
    clock.setInterval(100);
    const Clock::time_point rearmed = Clock::now();
    QTest::qWait(230);
    ASSERT_EQ(ticks.size(), 3U);
    EXPECT_NEAR(msSince(rearmed, ticks[1]), 100, 15);
    EXPECT_NEAR(msSince(rearmed, ticks[2]), 200, 15);
}

TEST_F(BlinkClockTest, SwitchingOffStopsTheTicksAndSwitchingOnAgainRestartsTheGrid) {
    arm(30);
    QTest::qWait(100);
    clock.setEnabled(false);
    const std::size_t before = ticks.size();
    EXPECT_GE(before, 2U);
    QTest::qWait(150);
    EXPECT_EQ(ticks.size(), before);

    const Clock::time_point restarted = Clock::now();
    clock.setEnabled(true);
    QTest::qWait(45);
    ASSERT_EQ(ticks.size(), before + 1);
    EXPECT_NEAR(msSince(restarted, ticks.back()), 30, 10);
}

// A tick that is due while the loop is busy and then switched off must not
// arrive: switching off drops what is pending.
TEST_F(BlinkClockTest, SwitchingOffDropsATickAlreadyDue) {
    arm(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // due, not yet delivered
    clock.setEnabled(false);
    QTest::qWait(100);
    EXPECT_TRUE(ticks.empty());
}

} // namespace

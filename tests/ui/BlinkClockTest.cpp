// The blink clock's Qt glue in a real Qt event loop: each tick is the Timer
// signal, in the main loop and in a modal loop inside it alike; a stall gives
// none off the grid; switching off drops a tick already due. The rules themselves are
// tested without Qt (tests/clock). Bounds come from clock readings taken
// around the calls: a tick may come late on a busy machine, never early.

#include "ui/qt/BlinkClock.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any wait here: only a clock that stopped reaches it.
constexpr int NoTickMs = 5000;
constexpr auto Rounding = 1ms;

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

    // The moment before the grid is laid.
    Clock::time_point arm(int ms) {
        clock.setInterval(ms);
        const Clock::time_point before = Clock::now();
        clock.setEnabled(true);
        return before;
    }

    bool waitForTicks(std::size_t count) {
        return QTest::qWaitFor([&] { return ticks.size() >= count; }, NoTickMs);
    }

    // Tick k (from 1) not before grid point k after origin.
    void expectNoneEarly(Clock::time_point origin, Clock::duration period) const {
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            EXPECT_GE(ticks[k] - origin, static_cast<long>(k + 1) * period - Rounding)
                << "tick " << k + 1 << " came early";
        }
    }

    BlinkClock clock;
    std::vector<Clock::time_point> ticks;
    std::function<void(std::size_t)> onTick;
};

TEST_F(BlinkClockTest, TicksComeAsTheTimerSignalOnTheGrid) {
    const Clock::time_point armed = arm(25);
    ASSERT_TRUE(waitForTicks(8));
    expectNoneEarly(armed, 25ms);
}

// A message box or a menu runs a loop of its own: the ticks go on in it.
TEST_F(BlinkClockTest, TicksComeInsideAModalLoop) {
    QEventLoop modal;
    onTick = [&](std::size_t n) {
        if (n == 4) {
            modal.quit();
        }
    };
    const Clock::time_point armed = arm(25);
    QTimer::singleShot(NoTickMs, &modal, &QEventLoop::quit);
    modal.exec();
    ASSERT_EQ(ticks.size(), 4U) << "the modal loop ended without the ticks";
    expectNoneEarly(armed, 25ms);
}

// The first tick, at most 12.5 ms after its point, holds the loop for 120 ms:
// the points that pass meanwhile are more than a quarter of the period gone
// when it ends, and the next tick waits for the grid.
TEST_F(BlinkClockTest, AStallGivesNoTickOffTheGrid) {
    onTick = [](std::size_t n) {
        if (n == 1) {
            std::this_thread::sleep_for(120ms);
        }
    };
    const Clock::time_point armed = arm(50);
    ASSERT_TRUE(waitForTicks(2));
    // Tick 1 on point 1 at the earliest, the stall past point 3: the next
    // on point 4 at the earliest, not at once.
    EXPECT_GE(ticks[1] - armed, 200ms - Rounding);
}

TEST_F(BlinkClockTest, SwitchingOffDropsATickAlreadyDue) {
    arm(20);
    std::this_thread::sleep_for(50ms); // due, not yet delivered
    clock.setEnabled(false);
    QTest::qWait(100);
    EXPECT_TRUE(ticks.empty());
}

} // namespace

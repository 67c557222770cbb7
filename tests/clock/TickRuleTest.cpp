// The blink clock's rule on a table of cases, on a clock of the test's own:
// when the timer signals and when the window's device calls return, which
// signals give a tick. Each event is one look at the grid (TimerGrid), as
// BlinkClockState looks at its kernel timer's: a signal asks isDue of what the
// look found (expired()), a call's return only looks (skipPassedPoints()).
// The real timers, on the real clocks, are KernelTimerTest's and
// BlinkClockStateTest's.

#include "clock/BlinkClockState.h"
#include "clock/TimerGrid.h"

#include <gmock/gmock.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAreArray;

namespace {

enum class Event { Signal, CallReturned };

struct Step {
    Event event;
    int atMs; // from the switch on, which lays the grid
};

constexpr Step signal(int ms) {
    return {Event::Signal, ms};
}
constexpr Step returned(int ms) {
    return {Event::CallReturned, ms};
}

struct Case {
    const char* what;
    int periodMs;
    std::vector<Step> steps;
    std::vector<int> ticksMs; // the signals that give a tick
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.what;
}

// The case's words run together, as a test name must be.
std::string nameOf(const testing::TestParamInfo<Case>& info) {
    std::string name;
    bool capital = true;
    for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            capital = false;
        } else {
            capital = true;
        }
    }
    return name;
}

const std::vector<Case> Cases{
    {"every point on time", 200, {signal(200), signal(400), signal(600)}, {200, 400, 600}},
    {"no point yet, or none beyond the last found: a spurious signal",
     200,
     {signal(150), signal(200), signal(201), signal(399)},
     {200}},
    {"late up to a quarter of the period, and no later",
     200,
     {signal(249), signal(450), signal(651), signal(800)},
     {249, 450, 800}},
    {"the quarter of a shorter period", 40, {signal(50), signal(91), signal(120)}, {50, 120}},
    // A device taking 40 ms a call: six calls from 200 end at 440.
    {"a slow tick: the point passed during it is dropped, the next kept",
     200,
     {signal(200), returned(440), signal(440), signal(600), returned(840), signal(840),
      signal(1000)},
     {200, 600, 1000}},
    {"dropped when it passed during a call, however little late",
     200,
     {signal(200), returned(410), signal(410), signal(600)},
     {200, 600}},
    {"a call that returns before the next point drops nothing",
     200,
     {signal(200), returned(230), signal(400)},
     {200, 400}},
    {"a point after the return of the call is late by the cut alone",
     200,
     {signal(200), returned(240), signal(451), signal(600)},
     {200, 600}},
    // A library's box inside a tick's call, dismissed 1.1 s later.
    {"a box in a call: every point while it was up dropped",
     200,
     {signal(200), returned(1310), signal(1310), signal(1400)},
     {200, 1400}},
    // The process stopped (SIGSTOP) for 2.13 s from 210.
    {"a stall that ends mid-period: no tick until the next point",
     200,
     {signal(200), signal(2340), signal(2400)},
     {200, 2400}},
    {"a stall that ends just after a point: that point, late",
     200,
     {signal(200), signal(2230), signal(2400)},
     {200, 2230, 2400}},
};

class TickRuleTest : public testing::TestWithParam<Case> {};

TEST_P(TickRuleTest, GivesTheTicksOfTheTable) {
    const Case& c = GetParam();
    TimerGrid grid;
    grid.lay(0ms, std::chrono::milliseconds(c.periodMs));
    std::vector<int> ticks;
    for (const Step& step : c.steps) {
        const GridPoints found = grid.look(std::chrono::milliseconds(step.atMs));
        if (step.event == Event::Signal && BlinkClockState::isDue(found, c.periodMs)) {
            ticks.push_back(step.atMs);
        }
    }
    EXPECT_THAT(ticks, ElementsAreArray(c.ticksMs));
}

INSTANTIATE_TEST_SUITE_P(Cases, TickRuleTest, testing::ValuesIn(Cases), nameOf);

// What the kernel timers arm for and count by.
TEST(TimerGridTest, CountsThePointsPassedSinceTheLastLookAndTimesTheLatest) {
    TimerGrid grid;
    EXPECT_FALSE(grid.isLaid());
    EXPECT_EQ(grid.look(1s).passed, 0U) << "a grid never laid";

    grid.lay(1000ms, 200ms);
    EXPECT_EQ(grid.nextPoint(), 1200ms);
    EXPECT_EQ(grid.look(999ms).passed, 0U) << "a reading before the origin";
    const GridPoints stall = grid.look(1750ms);
    EXPECT_EQ(stall.passed, 3U);
    EXPECT_EQ(stall.sinceLatest, 150ms);
    EXPECT_EQ(grid.nextPoint(), 1800ms);
    const GridPoints again = grid.look(1799ms);
    EXPECT_EQ(again.passed, 0U);
    EXPECT_EQ(again.sinceLatest, 0ms);
    EXPECT_EQ(grid.look(1600ms).passed, 0U) << "a reading older than one looked at";
    const GridPoints next = grid.look(2001ms);
    EXPECT_EQ(next.passed, 2U);
    EXPECT_EQ(next.sinceLatest, 1ms);

    grid.clear();
    EXPECT_FALSE(grid.isLaid());
    EXPECT_EQ(grid.look(5s).passed, 0U) << "a cleared grid";
    grid.lay(5s, 40ms);
    EXPECT_EQ(grid.look(5040ms).passed, 1U) << "a new grid counts from its own origin";
}

} // namespace

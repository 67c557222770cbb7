// A toggle period as both panels show it: the unit that keeps it short, to a
// tenth rounded half away from zero, from the shortest period to the longest
// the trace's clock can give, either way.

#include "panel/PeriodText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using panel::PeriodUnit;
using panel::ShownPeriod;

namespace {

TEST(PeriodTextTest, ShowsAPeriodInTheUnitThatKeepsItShort) {
    struct Case {
        std::int64_t ns;
        ShownPeriod shown;
        const char* text;
    };
    constexpr std::int64_t Ms = 1'000'000;
    constexpr std::int64_t S = 1000 * Ms;
    constexpr std::int64_t Longest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t Shortest = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases{
        {0, {PeriodUnit::Milliseconds, 0}, "0.0 ms"},
        {49'999, {PeriodUnit::Milliseconds, 0}, "0.0 ms"},
        {50'000, {PeriodUnit::Milliseconds, 1}, "0.1 ms"}, // half a tenth: away from zero
        {-50'000, {PeriodUnit::Milliseconds, -1}, "-0.1 ms"},
        {-49'999, {PeriodUnit::Milliseconds, 0}, "0.0 ms"},
        {200 * Ms + 500'000, {PeriodUnit::Milliseconds, 2005}, "200.5 ms"},
        {9'999'900'000, {PeriodUnit::Milliseconds, 99999}, "9999.9 ms"},
        // Below 10 s stays in ms, however it rounds.
        {9'999'999'999, {PeriodUnit::Milliseconds, 100000}, "10000.0 ms"},
        {10 * S, {PeriodUnit::Seconds, 100}, "10.0 s"},
        {-10 * S, {PeriodUnit::Seconds, -100}, "-10.0 s"},
        {3 * 3600 * S, {PeriodUnit::Seconds, 108000}, "10800.0 s"},
        {999'999 * S, {PeriodUnit::Seconds, 9999990}, "999999.0 s"},
        {1'000'000 * S, {PeriodUnit::Hours, 2778}, "277.8 h"},
        {Longest, {PeriodUnit::Hours, 25620478}, "2562047.8 h"},
        {Shortest, {PeriodUnit::Hours, -25620478}, "-2562047.8 h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel::shownPeriod(c.ns), c.shown) << c.ns;
        EXPECT_EQ(panel::periodText(c.ns), c.text);
        EXPECT_EQ(panel::periodText(c.shown), c.text);
    }
}

} // namespace

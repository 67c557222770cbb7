// The simulated device as the trace describes it, fed line by line: its
// state, its output lines, the toggle period, the bad lines and the calls not
// traced, as both panels show them.

#include "panel/DeviceModel.h"
#include "tests/panel/ModelFeed.h"
#include "tests/panel/TraceLines.h"
#include "trace/TraceLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using panel::DeviceModel;
using panel::DeviceState;

namespace {

using namespace trace_lines;
// Declared here, they hide the system's.
using trace_lines::close;
using trace_lines::open;

using model_feed::feed;
using model_feed::linesOf;

// Every case starts from a fresh model, so the state comes from that case's calls alone.
TEST(DeviceModelTest, TakesTheDevicesStateFromOpenAndCloseCallsThatSucceeded) {
    struct Case {
        const char* what;
        std::string calls;
        DeviceState state;
    };
    // The number given to open or close is the call's result. An open that fails with 1 changes
    // nothing, but one that fails with 2 means no device, even after a close; a close that fails
    // with 3 leaves the device open.
    const std::vector<Case> cases{
        {"nothing yet", "", DeviceState::NotOpened},
        {"initialised only", init(), DeviceState::NotOpened},
        {"open before init", open(1), DeviceState::NotOpened},
        {"no device attached", init() + open(2), DeviceState::NoDevice},
        {"open", startCalls(), DeviceState::Open},
        {"closed", startCalls() + close(), DeviceState::Closed},
        {"a failed close leaves it open", init() + open() + close(3), DeviceState::Open},
        {"reopened after the close", init() + open() + close() + open(), DeviceState::Open},
        {"no device after a close", init() + open() + close() + open(2), DeviceState::NoDevice},
    };
    for (const Case& c : cases) {
        DeviceModel model;
        feed(model, c.calls);
        EXPECT_EQ(model.state(), c.state) << c.what;
    }
}

// Only a call that succeeded on a line of the device changes it; every call
// is the last call.
TEST(DeviceModelTest, ChangesALineOnlyForACallThatSucceededOnIt) {
    DeviceModel model;
    // The calls on 0.9 and 9.0 and the level of 16 carry a result of 0, yet name a line or level
    // that does not exist: the model must check ranges itself and not trust the result, or it
    // would index outside its lines. On 2.3 the later level, 3, replaces 7.
    feed(model, startCalls() + data(0, 7, -1) + data(1, 1, 5) + data(1, 1, 0, 3) +
                    data(2, 0, -1, 3) + sink(4, 4, 15, 3) + data(0, 9, -1) + data(9, 0, -1) +
                    sink(2, 2, 16) + sink(2, 3, 7) + sink(2, 3, 3));
    EXPECT_EQ(model.lastCall()->describe(), "SetISink 2.3 level 3 \u2192 0 ok");
    struct Expected {
        int port;
        int bit;
        bool touched;
        bool data;
        std::optional<int> level;
    };
    const std::vector<Expected> expected{
        {6, 5, true, false, 15}, // a sink line, never written
        {0, 7, true, true, 15},
        {1, 1, true, true, 15},             // any value but 0 is set
        {2, 0, false, false, std::nullopt}, // refused calls
        {4, 4, false, false, std::nullopt},
        {2, 2, false, false, std::nullopt}, // level 16
        {2, 3, true, false, 3},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::to_string(e.port) + "." + std::to_string(e.bit));
        const DeviceModel::OutputLine& line = model.line(e.port, e.bit);
        EXPECT_EQ(line.touched, e.touched);
        EXPECT_EQ(line.data, e.data);
        EXPECT_EQ(line.sinkLevel, e.level);
    }
    // Counting over the whole grid catches a call that touched a line it should not have, which
    // the lines listed above would miss.
    int touched = 0;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
            touched += model.line(port, bit).touched ? 1 : 0;
        }
    }
    EXPECT_EQ(touched, 7); // the six sink lines and 2.3
}

// Asking also clears the set, so a caller that drops the answer loses those changes.
TEST(DeviceModelTest, TellsWhichLinesChangedSinceItWasLastAsked) {
    DeviceModel model;
    feed(model, startCalls());
    // The expected set is built from the blinker's own channel table, so it follows a change of
    // the wiring. At the start only the sink lines are touched; no data bit is written yet.
    DeviceModel::LineSet expected;
    for (const auto& led : blinker::LedChannels) {
        expected.set(static_cast<std::size_t>(DeviceModel::indexOf(led.sinkPort, led.sinkBit)));
    }
    EXPECT_EQ(model.takeChangedLines(), expected);
    EXPECT_TRUE(model.takeChangedLines().none());
    // Of these three calls only the first may mark a line: the second was refused and the third
    // concerns no line.
    feed(model, data(3, 2, -1) + data(5, 0, -1, 3) + init());
    EXPECT_EQ(model.takeChangedLines(),
              DeviceModel::LineSet().set(static_cast<std::size_t>(DeviceModel::indexOf(3, 2))));
}

// A toggle is a successful write that changes a line's value, and the period is its time less that
// of the same line's toggle before.
TEST(DeviceModelTest, TimesTheLastTwoTogglesOfTheLineThatToggledLast) {
    constexpr std::int64_t Ms = 1'000'000;
    struct Step {
        std::string calls;
        std::optional<std::int64_t> period;
    };
    // The first tick sets the bits at 1000 ms and the repeat at 1100 does not move that time, so
    // clearing them at 1250 gives 250, not 150. The refused write at 1400 leaves 0.4 clear and
    // last toggled at 1250; setting it at 1000 then gives -250, which is kept negative.
    const std::vector<Step> steps{
        {startCalls(), std::nullopt},
        {tickCalls(-1, 1000 * Ms), std::nullopt},
        {tickCalls(-1, 1100 * Ms), std::nullopt}, // the same value again: no toggle
        {tickCalls(0, 1250 * Ms), 250 * Ms},
        {data(2, 2, -1, 0, 1300 * Ms), 250 * Ms}, // a line's first toggle times nothing
        {data(2, 2, 0, 0, 1310 * Ms), 10 * Ms},
        {data(0, 4, -1, 3, 1400 * Ms), 10 * Ms},   // refused
        {data(0, 4, -1, 0, 1000 * Ms), -250 * Ms}, // the trace's clock is the trace's
    };
    // One model takes all the steps, so each period depends on the steps before it and their order
    // matters.
    DeviceModel model;
    for (const Step& step : steps) {
        feed(model, step.calls);
        EXPECT_EQ(model.togglePeriodNs(), step.period);
    }
}

TEST(DeviceModelTest, CountsBadLinesAndKeepsTheStartOfTheLast) {
    DeviceModel model;
    const std::string longLine(500, 'x');
    // Three lines are bad: one is not JSON, one is well formed but names an unknown call, and one
    // is 500 characters long. The good call at the end must not clear the last bad line.
    feed(model, startCalls() + "garbage\n" + R"({"t_ns":1,"call":"Blink","result":0})" + "\n" +
                    longLine + "\n" + data(0, 4, -1));
    EXPECT_EQ(model.badLines(), 3);
    // Only the first 120 characters are kept, so an endless line cannot fill the memory or the
    // window.
    EXPECT_EQ(model.lastBadLine(), longLine.substr(0, 120));
    EXPECT_EQ(model.lastCall()->describe(), "SetDataBit 0.4 value -1 \u2192 0 ok");
    EXPECT_EQ(model.notTraced(), 0);
}

TEST(DeviceModelTest, AddsUpTheCallsNotTracedUpToTheLargestCount) {
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    DeviceModel model;
    feed(model, lost(1, 12) + tickCalls(-1) + lost(2, 3));
    EXPECT_EQ(model.notTraced(), 15);
    EXPECT_EQ(model.badLines(), 0);
    // From 15, adding Largest - 20 gives Largest - 5, which still fits. Ten more would overflow a
    // signed count, so it must stop at Largest instead of wrapping to a negative number.
    feed(model, lost(3, Largest - 20) + lost(4, 10));
    EXPECT_EQ(model.notTraced(), Largest);
}

TEST(DeviceModelTest, ForgetsEverythingForATraceThatStartsAgain) {
    DeviceModel model;
    // This trace gives each value checked below something to forget: a state, a last call, a
    // period, a bad line, a lost count and touched lines. The changed lines are not taken before
    // the reset, so it has to drop those still waiting too.
    feed(model, startCalls() + tickCalls(-1) + tickCalls(0, 9) + "bad\n" + lost(1, 2));
    model.reset();
    EXPECT_EQ(model.state(), DeviceState::NotOpened);
    EXPECT_FALSE(model.lastCall());
    EXPECT_FALSE(model.togglePeriodNs());
    EXPECT_EQ(model.badLines(), 0);
    EXPECT_EQ(model.lastBadLine(), "");
    EXPECT_EQ(model.notTraced(), 0);
    EXPECT_TRUE(model.takeChangedLines().none());
    EXPECT_FALSE(model.line(0, 4).touched);
}

// The lines as the follower tells them, each with what it reads as, change
// the model as the same lines fed one at a time.
TEST(DeviceModelTest, TakesLinesReadElsewhereAsItReadsThem) {
    const std::string text =
        startCalls() + "bad\n" + tickCalls(-1, 7) + lost(8, 4) + tickCalls(0, 19) + close();
    // These are views, so text must outlive them and stay unchanged.
    const std::vector<std::string_view> lines = linesOf(text);
    std::vector<trace::TraceLine> read;
    for (const std::string_view line : lines) {
        read.push_back(trace::readLine(line));
    }
    DeviceModel inOne;
    // The two lists run in parallel: read[i] is what lines[i] reads as. The line itself is still
    // handed over beside it.
    inOne.feed(lines, read);
    DeviceModel byLine;
    feed(byLine, text);
    EXPECT_EQ(inOne.state(), byLine.state());
    EXPECT_EQ(inOne.lastCall(), byLine.lastCall());
    EXPECT_EQ(inOne.togglePeriodNs(), byLine.togglePeriodNs());
    // The counts are checked against numbers and not against the other model, which could be wrong
    // in the same way.
    EXPECT_EQ(inOne.badLines(), 1);
    EXPECT_EQ(inOne.notTraced(), 4);
    EXPECT_EQ(inOne.takeChangedLines(), byLine.takeChangedLines());
    EXPECT_EQ(inOne.line(1, 3).data, false);
    EXPECT_TRUE(inOne.line(1, 3).touched);
}

} // namespace

// The blinker's call sequences, made through the real binding into the
// simulated library and read back from its trace.

#include "blinker/LedBlinker.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using blinker::LedBlinker;
using testing::Each;
using testing::ElementsAreArray;
using testsupport::SimTrace;
using testsupport::TraceCall;

namespace {

// These signatures carry the arguments but not the result, so the same list also fits a run in
// which the calls fail; results are checked separately.
const std::vector<std::string> StartCalls{
    "InitJovLibraries()", "OpenFirstJovDevice()", "SetISink(6,5,15)", "SetISink(0,4,15)",
    "SetISink(0,7,15)",   "SetISink(0,6,15)",     "SetISink(1,1,15)", "SetISink(1,3,15)",
};

// One tick's six writes in their expected order, all with the same value: tickCalls(-1) begins
// with "SetDataBit(0,5,-1)".
std::vector<std::string> tickCalls(int value) {
    std::vector<std::string> calls;
    for (const char* line : {"0,5", "0,4", "0,7", "0,6", "1,1", "1,3"}) {
        calls.push_back("SetDataBit(" + std::string(line) + "," + std::to_string(value) + ")");
    }
    return calls;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The trace is declared before the blinker, so it is built first and destroyed last and is there
// for the blinker's whole life. Each test gets a new fixture, and with it a blinker whose LED
// state starts afresh.
class LedBlinkerTest : public testing::Test {
protected:
    SimTrace trace;
    LedBlinker blinker;
};

TEST_F(LedBlinkerTest, StartInitialisesOpensAndConfiguresTheSixLines) {
    blinker.Start();
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
}

TEST_F(LedBlinkerTest, TicksWriteAllSixLinesWithOneValueThatAlternates) {
    blinker.Start();
    blinker.Tick();
    blinker.Tick();
    blinker.Tick();
    // The first tick after construction writes -1, the second 0 and the third -1 again.
    EXPECT_THAT(trace.signatures(),
                ElementsAreArray(concat({StartCalls, tickCalls(-1), tickCalls(0), tickCalls(-1)})));
}

TEST_F(LedBlinkerTest, ASecondStartRepeatsTheSequenceAndKeepsTheLedState) {
    blinker.Start();
    blinker.Tick();
    blinker.Start();
    blinker.Tick();
    blinker.Tick();
    // The tick before the second Start() wrote -1, so the next one must write 0. If Start() reset
    // the state, -1 would come twice running.
    EXPECT_THAT(trace.signatures(), ElementsAreArray(concat({StartCalls, tickCalls(-1), StartCalls,
                                                             tickCalls(0), tickCalls(-1)})));
}

TEST_F(LedBlinkerTest, StopWithoutStartClosesTheNeverOpenedReferenceOnly) {
    blinker.Stop();
    const auto calls = trace.calls();
    // ASSERT rather than EXPECT: with no calls recorded, the test must end before calls[0] is
    // read.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].call, "CloseJovDevice");
    EXPECT_TRUE(calls[0].refZero);
    EXPECT_EQ(calls[0].result, 3); // not open
}

TEST_F(LedBlinkerTest, StopAfterTicksClosesOnceWithNoClearingWrites) {
    blinker.Start();
    blinker.Tick();
    blinker.Tick();
    blinker.Tick();
    blinker.Stop();
    EXPECT_THAT(
        trace.signatures(),
        ElementsAreArray(concat(
            {StartCalls, tickCalls(-1), tickCalls(0), tickCalls(-1), {"CloseJovDevice()"}})));
    // The signature does not show whether the close succeeded, so its result is checked here.
    EXPECT_EQ(trace.calls().back().result, 0);
}

TEST_F(LedBlinkerTest, EveryCallAfterTheOpenPassesTheBlinkersOwnReference) {
    blinker.Start();
    blinker.Tick();
    blinker.Start();
    blinker.Tick();
    blinker.Stop();

    const auto calls = trace.calls();
    ASSERT_EQ(calls[1].call, "OpenFirstJovDevice");
    const std::string opened = calls[1].ref;
    std::vector<std::string> refs;
    // Starts at the open itself, index 1, since only InitJovLibraries comes before it. The second
    // Start() puts another InitJovLibraries in the middle, which the name test leaves out.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].call != "InitJovLibraries") {
            refs.push_back(calls[i].ref);
        }
    }
    EXPECT_THAT(refs, Each(opened));

    // The reference lies inside the blinker: its own variable, not a copy.
    const auto address = std::stoull(opened, nullptr, 16);
    // The trace gives the reference's address as hexadecimal text, hence base 16 above. As
    // integers the two can be compared: the address must be at least begin and below begin +
    // sizeof blinker.
    const auto begin = reinterpret_cast<std::uintptr_t>(&blinker);
    EXPECT_GE(address, begin);
    EXPECT_LT(address, begin + sizeof blinker);
}

TEST_F(LedBlinkerTest, WithADeviceEveryCallSucceeds) {
    blinker.Start();
    blinker.Tick();
    blinker.Stop();
    for (const TraceCall& call : trace.calls()) {
        EXPECT_EQ(call.result, 0) << call.signature();
    }
}

// No device attached: every call is still made in order, the library's error
// codes are not examined, and nothing fails.
TEST_F(LedBlinkerTest, WithoutADeviceTheSequencesCarryOn) {
    // The fixture has already built the blinker, but its constructor makes no library call:
    // StopWithoutStart finds the close alone in the trace. The setting therefore still comes
    // before the first call.
    testsupport::setEnvironment("RAKJOV_SIM_DEVICES", "0");
    blinker.Start();
    blinker.Tick();
    blinker.Tick();
    blinker.Stop();

    EXPECT_THAT(
        trace.signatures(),
        ElementsAreArray(concat({StartCalls, tickCalls(-1), tickCalls(0), {"CloseJovDevice()"}})));
    const auto calls = trace.calls();
    EXPECT_EQ(calls[0].result, 0);
    EXPECT_EQ(calls[1].result, 2); // no device
    // The failed open leaves the reference not open, so whatever follows returns 3: six SetISink
    // calls, twelve writes from two ticks and the close, 19 calls in all.
    for (std::size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].result, 3) << calls[i].signature(); // not open
    }
}

} // namespace

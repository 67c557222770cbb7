/*
 * Cuts a recorded list of simulator calls into a BlinkRun in one forward pass, then judges that
 * run by its values and times. readRun reports mismatches as it goes but still returns what it
 * gathered, so the checks that index into the run guard themselves with ASSERT first. Times are in
 * nanoseconds, and the grid check widens its allowance by the processor waits that CpuWait
 * reports.
 */
#include "support/BlinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

const std::vector<std::string> StartCalls{
    "InitJovLibraries()", "OpenFirstJovDevice()", "SetISink(6,5,15)", "SetISink(0,4,15)",
    "SetISink(0,7,15)",   "SetISink(0,6,15)",     "SetISink(1,1,15)", "SetISink(1,3,15)",
};

BlinkRun readRun(const std::vector<TraceCall>& calls) {
    BlinkRun run;
    const std::vector<std::string> lines{"0,5", "0,4", "0,7", "0,6", "1,1", "1,3"};
    std::size_t i = 0;
    while (i < calls.size()) {
        const TraceCall& call = calls[i];
        if (call.call == "InitJovLibraries") {
            for (std::size_t k = 0; k < StartCalls.size(); ++k) {
                EXPECT_LT(i + k, calls.size());
                if (i + k < calls.size()) {
                    EXPECT_EQ(calls[i + k].signature(), StartCalls[k]);
                }
            }
            // The min keeps the index inside a trace that ends in mid-start: with i = 10 and 13
            // calls, min(18, 13) - 1 takes call 12, the last one present.
            run.armedTimes.push_back(calls[std::min(i + StartCalls.size(), calls.size()) - 1].tNs);
            run.order.emplace_back("start");
            ++run.starts;
            // Steps over a whole sequence even after a mismatch, so a start that lacks one call
            // swallows the first call of the next group.
            i += StartCalls.size();
        } else if (call.call == "SetDataBit") {
            // The first call sets the value that the rest of the batch must match, and its time
            // stands for the batch.
            const std::int64_t value = call.arg("value");
            for (std::size_t k = 0; k < lines.size(); ++k) {
                EXPECT_LT(i + k, calls.size());
                if (i + k < calls.size()) {
                    EXPECT_EQ(calls[i + k].signature(),
                              "SetDataBit(" + lines[k] + "," + std::to_string(value) + ")");
                }
            }
            run.batchTimes.push_back(call.tNs);
            run.batchValues.push_back(value);
            run.order.emplace_back("tick");
            i += lines.size();
        } else if (call.call == "CloseJovDevice") {
            run.order.emplace_back("close");
            ++run.closes;
            ++i;
        } else {
            ADD_FAILURE() << "unexpected call " << call.signature();
            ++i;
        }
    }
    return run;
}

void expectAlternating(const std::vector<std::int64_t>& values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Parity counts from the start of the run, so a second press that began again with -1
        // after a single tick fails at batch 1.
        EXPECT_EQ(values[k], k % 2 == 0 ? -1 : 0) << "batch " << k;
    }
}

void expectOnTheGrid(const BlinkRun& run, const CpuWait& cpuWait) {
    constexpr std::int64_t PeriodNs = 200'000'000;
    constexpr std::int64_t LateNs = PeriodNs / 4;
    // The clocks of the program and of the trace may round differently.
    constexpr std::int64_t RoundingNs = 1'000'000;
    ASSERT_EQ(run.starts, 1);
    ASSERT_FALSE(run.batchTimes.empty());
    // Lies 1 ms early so that a tick rounded to just before its point still divides to it: 199.5
    // ms after arming is 200.5 ms from here, point 1.
    const std::int64_t origin = run.armedTimes[0] - RoundingNs;
    std::int64_t last = 0;
    for (std::size_t k = 0; k < run.batchTimes.size(); ++k) {
        const std::int64_t t = run.batchTimes[k];
        const std::int64_t point = (t - origin) / PeriodNs;
        EXPECT_GE(point, 1) << "batch " << k << " before the first point";
        EXPECT_GT(point, last) << "batch " << k << " on the point of the one before";
        const std::int64_t late = t - origin - point * PeriodNs;
        // A tick 430 ms after arming is 431 ms from the origin: point 2, late by 31 ms, with a
        // limit of 51 ms plus the waits in these two 31 ms windows.
        const std::int64_t kept =
            cpuWait.waited(origin, origin + late) + cpuWait.waited(t - late, t);
        EXPECT_LE(late, LateNs + RoundingNs + kept)
            << "batch " << k << " " << late << " ns after its point, kept waiting " << kept
            << " ns";
        last = point;
    }
}

void expectTwoStartsAndTheBlinkingGoesOn(const BlinkRun& run) {
    constexpr std::int64_t PeriodNs = 200'000'000;
    EXPECT_EQ(run.starts, 2);
    ASSERT_GE(run.order.size(), 5U);
    EXPECT_EQ(run.order[0], "start");
    EXPECT_EQ(run.order[1], "tick");
    EXPECT_EQ(run.order[2], "start");
    expectAlternating(run.batchValues);
    EXPECT_GE(run.batchValues.size(), 4U);
    ASSERT_GE(run.armedTimes.size(), 2U);
    ASSERT_GE(run.batchTimes.size(), 2U);
    // With the order checked above, batch 1 is the first tick after the second start.
    EXPECT_GE(run.batchTimes[1], run.armedTimes[1] + PeriodNs);
}

} // namespace testsupport

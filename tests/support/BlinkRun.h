#pragma once

#include "support/SimTrace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// What a press makes the library receive, in order.
extern const std::vector<std::string> StartCalls;

// A trace cut into start sequences, tick batches and closes, checking that
// every start is the whole start sequence and every batch six whole
// SetDataBit calls on the LED lines with one value.
struct BlinkRun {
    int starts = 0;
    int closes = 0;
    std::vector<std::int64_t> startTimes;
    // When each start's last call returned: the grid is laid just after.
    std::vector<std::int64_t> armedTimes;
    // The longest time between two calls of one batch: how long the program
    // took, on this machine in this run, from one call to the next.
    std::int64_t longestStepNs = 0;
    std::vector<std::int64_t> batchTimes;
    std::vector<std::int64_t> batchValues;
    std::vector<std::string> order; // "start", "tick", "close"
};

BlinkRun readRun(const std::vector<TraceCall>& calls);

// The batches switch all LEDs on, then off, and so on.
void expectAlternating(const std::vector<std::int64_t>& values);

// Two presses, the second after the first tick: both start sequences run,
// the values alternate across the whole run, and the second press lays the
// grid afresh, its first tick a period after it.
void expectTwoStartsAndTheBlinkingGoesOn(const BlinkRun& run);

// The batches on the grid laid at armedNs, each on a point of its own, in
// order, at most a quarter of the period after it; points between may give
// none (dropped). The clock takes a tick at its reading and the first call
// follows: run.longestStepNs is allowed on top, for what the machine did
// between.
void expectOnTheGrid(const BlinkRun& run, std::int64_t armedNs);

} // namespace testsupport

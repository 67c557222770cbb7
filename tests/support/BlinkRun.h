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

// Batch k comes k + 1 blink periods after the start at startNs: 2 ms early at
// the most, and less than 60 ms late.
void expectOnTheGrid(const BlinkRun& run, std::int64_t startNs);

} // namespace testsupport

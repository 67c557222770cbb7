#pragma once

#include "support/CpuWait.h"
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
    // The clock read at each start's last call: the earliest its grid can lie.
    std::vector<std::int64_t> armedTimes;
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

// One start's batches on the grid it laid, each on a point of its own, in
// order, the first a period after the arming or later; points between may
// give none (dropped: one that passed during a device call, or more than a
// quarter of the period ago). A batch late by L after the start's last call
// was kept from running in the L after that call or in the L before the
// batch, and by no more than the program allows itself (a quarter of the
// period) and the time the machine kept this thread waiting then.
void expectOnTheGrid(const BlinkRun& run, const CpuWait& cpuWait);

} // namespace testsupport

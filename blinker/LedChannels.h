#pragma once

#include <array>
#include <cstdint>

namespace blinker {

// One LED: the output line whose current sink is configured at start, and the
// output bit that each tick writes. For the first LED the two differ in port.
struct LedChannel {
    std::uint8_t sinkPort;
    std::uint8_t sinkBit;
    std::uint8_t dataPort;
    std::uint8_t dataBit;
};

// In call order: the rows are configured and written in this order.
constexpr std::array<LedChannel, 6> LedChannels{{
    {6, 5, 0, 5},
    {0, 4, 0, 4},
    {0, 7, 0, 7},
    {0, 6, 0, 6},
    {1, 1, 1, 1},
    {1, 3, 1, 3},
}};

// The current sink level of every LED line.
constexpr std::uint8_t SinkLevel = 15;

// The period at which the window calls LedBlinker::Tick.
constexpr int BlinkPeriodMs = 200;

} // namespace blinker

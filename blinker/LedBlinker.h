#pragma once

#include "device/DeviceRef.h"

#include <cstdint>

namespace blinker {

// Turns the window's three events into device library calls: Start opens the
// device and configures the LED lines, Tick switches all LEDs together, Stop
// closes the device. There are no guards between the states: each call makes
// its sequence whatever came before. Errors of the binding are not caught.
class LedBlinker {
public:
    void Start();
    void Tick();
    void Stop();

private:
    // Filled by the library at the open; stays at this address for the
    // blinker's whole life and is passed by reference to every call.
    device::DeviceRef DeviceRef{};
    // The value the last tick wrote: 0 or -1 (all 16 bits set).
    std::int16_t LedState = 0;
};

} // namespace blinker

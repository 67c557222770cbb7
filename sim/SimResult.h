#pragma once

#include <cstdint>

namespace sim {

// What each simulated entry point returns: 0 on success, one code per fault.
enum class SimResult : std::int32_t {
    Ok = 0,
    NotInitialised = 1, // OpenFirstJovDevice before InitJovLibraries
    NoDevice = 2,       // no simulated device attached
    NotOpen = 3,        // the reference does not designate an open device
    BadPort = 4,
    BadBit = 5,
    BadLevel = 6,
    NullReference = 7,
};

} // namespace sim

#pragma once

#include "device/DeviceRef.h"

#include <cstdint>
#include <string>

namespace device {

// The binding to the device maker's library. Nothing is loaded at start-up: the
// library is loaded by the first call of any entry point and stays loaded until
// the process ends; each entry point is looked up at its own first call and
// kept. A missing library or entry point throws DeviceLibraryError.
// One thread only: the binding takes no lock.
class DeviceLibrary {
public:
    static std::int32_t InitJovLibraries();
    static std::int32_t OpenFirstJovDevice(DeviceRef& ref);
    static std::int32_t SetISink(DeviceRef& ref, std::uint8_t port, std::uint8_t bit,
                                 std::uint8_t level);
    static std::int32_t SetDataBit(DeviceRef& ref, std::uint8_t port, std::uint8_t bit,
                                   std::int16_t value);
    static std::int32_t CloseJovDevice(DeviceRef& ref);

    // The file name that the platform's search is asked for.
    static const char* fileName();
    // What that search finds at this moment (the file, or that none is
    // found, and why), without loading it or calling into it.
    static std::string whatTheSearchFinds();
};

} // namespace device

#pragma once

#include "device/DeviceRef.h"
#include "trace/TraceFormat.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

// The devices attached to the simulated library. Each has 8 ports of 8 output
// lines, and each line a data bit and a current sink level. A reference that
// designates a device carries a magic value and the device's handle in its
// first 8 bytes; nothing else of the 64 is ever written, and any contents are
// safe to pass in. Calls may come from any thread: they take their turns.
class SimulatedDevices {
public:
    trace::Result init(unsigned deviceCount);
    trace::Result openFirst(device::DeviceRef* ref);
    trace::Result setISink(device::DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                           std::uint8_t level);
    trace::Result setDataBit(device::DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                             std::int16_t value);
    trace::Result close(device::DeviceRef* ref);

private:
    struct Line {
        bool data = false;
        std::uint8_t sinkLevel = 0;
    };
    struct Device {
        bool open = false;
        std::array<Line, std::size_t{trace::Ports} * trace::BitsPerPort> lines{};
    };

    // The open device that ref designates, or null.
    Device* openDevice(const device::DeviceRef* ref);
    // The line, or a range error through result.
    Line* line(device::DeviceRef* ref, std::uint8_t port, std::uint8_t bit, trace::Result& result);

    std::mutex mutex_; // over the devices
    bool initialised_ = false;
    std::vector<Device> devices_;
};

} // namespace sim

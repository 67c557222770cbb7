#pragma once

#include <array>
#include <cstddef>

namespace device {

// The device reference: a block that only the device library writes. The
// program owns it, keeps it at one address and passes it by reference; it
// never reads, copies or compares the contents.
struct alignas(8) DeviceRef {
    std::array<std::byte, 64> bytes{};
};

} // namespace device

#pragma once

#include "device/DeviceRef.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace testsupport {

// A device reference with guard bytes either side, to catch any write outside
// it. Needs nothing but the standard library, so the fuzz target shares it.
struct GuardedRef {
    static constexpr std::byte Guard{0x5c};
    std::array<std::byte, 64> before;
    device::DeviceRef ref;
    std::array<std::byte, 64> after;

    GuardedRef() {
        before.fill(Guard);
        after.fill(Guard);
    }
    bool guardsIntact() const {
        auto intact = [](const auto& bytes) {
            return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == Guard; });
        };
        return intact(before) && intact(after);
    }
};

} // namespace testsupport

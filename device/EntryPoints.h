#pragma once

// The five entry points of the device library, as the maker exports them. The
// binding calls through these types and the simulator is checked against them,
// so both sides agree on argument kinds and calling convention.

#include "device/DeviceRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define RAKJOV_CALL __stdcall
#else
#define RAKJOV_CALL
#endif

namespace device {

// The entry points in the order of the binding's table, and their export names.
enum class Entry : std::size_t {
    InitJovLibraries,
    OpenFirstJovDevice,
    SetISink,
    SetDataBit,
    CloseJovDevice,
};

inline constexpr std::array<std::string_view, 5> EntryNames{
    "InitJovLibraries", "OpenFirstJovDevice", "SetISink", "SetDataBit", "CloseJovDevice",
};

constexpr std::string_view entryName(Entry entry) {
    return EntryNames[static_cast<std::size_t>(entry)];
}

using InitJovLibrariesFn = std::int32_t(RAKJOV_CALL*)();
using OpenFirstJovDeviceFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref);
using SetISinkFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                              std::uint8_t level);
using SetDataBitFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                                std::int16_t value);
using CloseJovDeviceFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref);

} // namespace device

#pragma once

// The five entry points of the device library, as the maker exports them. The
// binding calls through these types and the simulator is checked against them,
// so both sides agree on argument kinds and calling convention.

#include "device/DeviceRef.h"

#include <cstdint>

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define RAKJOV_CALL __stdcall
#else
#define RAKJOV_CALL
#endif

namespace device {

using InitJovLibrariesFn = std::int32_t(RAKJOV_CALL*)();
using OpenFirstJovDeviceFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref);
using SetISinkFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                              std::uint8_t level);
using SetDataBitFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                                std::int16_t value);
using CloseJovDeviceFn = std::int32_t(RAKJOV_CALL*)(DeviceRef* ref);

} // namespace device

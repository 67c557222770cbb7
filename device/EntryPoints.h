#pragma once

// The five entry points of the device library, as the maker exports them: the
// one table of their names and types. The binding looks them up and calls
// through it, the simulator's exports are checked against it at compile time,
// and CMake reads the names out of EntryNames below (device/EntryNames.cmake)
// for the simulator's export list and its tests.

#include "device/DeviceRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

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

// The entry points in the order of the table; each one's name and type stand
// at its index in EntryNames and EntryTypes.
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

using EntryTypes = std::tuple<InitJovLibrariesFn, OpenFirstJovDeviceFn, SetISinkFn, SetDataBitFn,
                              CloseJovDeviceFn>;
static_assert(std::tuple_size_v<EntryTypes> == EntryNames.size());

constexpr std::string_view entryName(Entry entry) {
    return EntryNames[static_cast<std::size_t>(entry)];
}

template <Entry E> using EntryFn = std::tuple_element_t<static_cast<std::size_t>(E), EntryTypes>;

// Whether a function is the export of entry E: the name it was defined under
// (its __func__) and its type are the table's.
template <Entry E, typename Fn> constexpr bool isExportOf(std::string_view name, Fn) {
    return name == entryName(E) && std::is_same_v<Fn, EntryFn<E>>;
}

} // namespace device

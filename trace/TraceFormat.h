#pragma once

#include "device/EntryPoints.h"

#include <array>
#include <cstdint>
#include <string_view>

// The simulator's trace, one JSON object a line: what its writer spells and
// its reader expects, kept in one place so that the two cannot drift apart.
//
//   {"t_ns":123,"call":"SetDataBit","ref":"0x7ffc5a10","ref_zero":false,
//    "port":0,"bit":5,"value":-1,"result":0}
//   {"t_ns":123,"lost_lines":42}
//
// The call names are the entry points' own (device::EntryNames).
namespace trace {

namespace key {
inline constexpr std::string_view TNs = "t_ns";
inline constexpr std::string_view Call = "call";
inline constexpr std::string_view Ref = "ref";
inline constexpr std::string_view RefZero = "ref_zero";
inline constexpr std::string_view Port = "port";
inline constexpr std::string_view Bit = "bit";
inline constexpr std::string_view Level = "level";
inline constexpr std::string_view Value = "value";
inline constexpr std::string_view Result = "result";
inline constexpr std::string_view LostLines = "lost_lines";
} // namespace key

// The simulated device's shape: 8 ports of 8 output lines, sink levels 0..15.
inline constexpr int Ports = 8;
inline constexpr int BitsPerPort = 8;
inline constexpr int MaxSinkLevel = 15;

// What each simulated entry point returns, and the trace's "result": 0 on
// success, one code per fault.
enum class Result : std::int32_t {
    Ok = 0,
    NotInitialised = 1, // OpenFirstJovDevice before InitJovLibraries
    NoDevice = 2,       // no simulated device attached
    NotOpen = 3,        // the reference does not designate an open device
    BadPort = 4,
    BadBit = 5,
    BadLevel = 6,
    NullReference = 7,
};

// How the panel names each result, indexed by its code.
inline constexpr std::array<std::string_view, 8> ResultNames{
    "ok",       "open before init", "no device attached", "reference not open",
    "bad port", "bad bit",          "bad level",          "null reference",
};
static_assert(ResultNames.size() == static_cast<std::size_t>(Result::NullReference) + 1);

} // namespace trace

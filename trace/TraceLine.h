#pragma once

#include "device/EntryPoints.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trace {

// One line of the simulator's trace: a call with its byte and value arguments
// and what it returned. Arguments a call does not take stay empty.
struct TraceCall {
    std::int64_t tNs = 0;
    device::Entry call = device::Entry::InitJovLibraries;
    std::optional<int> port;
    std::optional<int> bit;
    std::optional<int> level;
    std::optional<int> value;
    int result = 0;

    // "SetDataBit 0.5 value -1 → 0 ok" (UTF-8), as the panel shows the last call.
    std::string describe() const;

    bool operator==(const TraceCall&) const = default;
};

// The line the simulator writes once it can write again after some lines
// could not be written: how many were lost.
struct LostLines {
    std::int64_t count = 0;

    bool operator==(const LostLines&) const = default;
};

// One line of the trace (without its newline): a call, lost lines, or neither
// when it is not well formed (not JSON, an unknown call, a missing argument).
using TraceLine = std::variant<std::monostate, TraceCall, LostLines>;
TraceLine readLine(std::string_view line);
// The same into a line read before, in place: a copy of a call just written,
// in parts, costs more than reading it, and a reader of many lines keeps them
// where they are read.
void readLine(std::string_view line, TraceLine& read);

} // namespace trace

/*
 * Turns one line of the trace into a call, a count of lost lines or neither, and spells a call out
 * as text. TraceFields parses the JSON first; its fields are then range-checked against what the
 * named entry point takes and narrowed to int. The Arguments table steers both directions: which
 * fields a call must have, and which of them its description shows.
 */
#include "trace/TraceLine.h"

#include "trace/TraceFields.h"
#include "trace/TraceFormat.h"

#include <array>
#include <limits>

namespace trace {

namespace {

using Key = TraceFields::Key;

// What each entry point takes beside the reference, by device::Entry.
struct CallArguments {
    bool takesLine;              // port and bit
    std::string_view amountName; // the third argument, or empty
};

constexpr std::array<CallArguments, device::EntryNames.size()> Arguments{{
    {false, {}},        // InitJovLibraries
    {false, {}},        // OpenFirstJovDevice
    {true, key::Level}, // SetISink
    {true, key::Value}, // SetDataBit
    {false, {}},        // CloseJovDevice
}};

constexpr std::int64_t Most = std::numeric_limits<std::int64_t>::max();

const CallArguments& argumentsOf(device::Entry call) {
    return Arguments[static_cast<std::size_t>(call)];
}

// Whether the field is a whole number within [min, max].
bool within(const TraceFields& fields, Key key, std::int64_t min, std::int64_t max) {
    const std::optional<std::int64_t> n = fields[key];
    return n.has_value() && *n >= min && *n <= max;
}

// The caller checks the key with within() first: a missing key would dereference an empty
// optional, and the range is what makes the narrowing lossless.
int smallOf(const TraceFields& fields, Key key) {
    return static_cast<int>(*fields[key]);
}

// Fills the call in place and may leave it half filled when it returns false, so the caller
// discards it then.
bool callOf(const TraceFields& fields, device::Entry entry, TraceCall& call) {
    constexpr auto Int32 = std::numeric_limits<std::int32_t>();
    if (!within(fields, Key::TNs, 0, Most) ||
        !within(fields, Key::Result, Int32.min(), Int32.max())) {
        return false;
    }
    call.tNs = *fields[Key::TNs];
    call.call = entry;
    call.result = smallOf(fields, Key::Result);
    if (!argumentsOf(entry).takesLine) {
        return true;
    }
    // The library takes bytes for port, bit and level, and a 16-bit value.
    const bool sink = entry == device::Entry::SetISink;
    // The ranges are those of the argument types, not of the device, so that refused calls stay
    // readable: port 9 with result 4 is a call, while value 40000 makes the line malformed.
    const Key amount = sink ? Key::Level : Key::Value;
    constexpr auto Int16 = std::numeric_limits<std::int16_t>();
    if (!within(fields, Key::Port, 0, 255) || !within(fields, Key::Bit, 0, 255) ||
        !within(fields, amount, sink ? 0 : Int16.min(), sink ? 255 : Int16.max())) {
        return false;
    }
    call.port = smallOf(fields, Key::Port);
    call.bit = smallOf(fields, Key::Bit);
    (sink ? call.level : call.value) = smallOf(fields, amount);
    return true;
}

} // namespace

TraceLine readLine(std::string_view line) {
    TraceLine read;
    readLine(line, read);
    return read;
}

void readLine(std::string_view line, TraceLine& read) {
    read.emplace<std::monostate>();
    const std::optional<TraceFields> fields = TraceFields::read(line);
    if (!fields) {
        return;
    }
    // A line with a call is never read as lost lines, even if it has that key too. A count needs a
    // valid time beside it, though only the count is kept.
    if (!fields->hasCall()) {
        if (within(*fields, Key::LostLines, 0, Most) && within(*fields, Key::TNs, 0, Most)) {
            read.emplace<LostLines>(LostLines{*(*fields)[Key::LostLines]});
        }
        return;
    }
    const std::optional<device::Entry> entry = fields->call();
    if (entry && !callOf(*fields, *entry, read.emplace<TraceCall>())) {
        read.emplace<std::monostate>();
    }
}

std::string TraceCall::describe() const {
    const CallArguments& arguments = argumentsOf(call);
    std::string s(device::entryName(call));
    if (arguments.takesLine) {
        s += ' ' + std::to_string(*port) + '.' + std::to_string(*bit) + ' ';
        s += arguments.amountName;
        s += ' ' + std::to_string(level ? *level : *value);
    }
    // Result 4 gives "→ 4 bad port"; a code outside the table, such as -1 or 8, shows as the bare
    // number.
    s += " → " + std::to_string(result);
    if (result >= 0 && static_cast<std::size_t>(result) < ResultNames.size()) {
        s += ' ';
        s += ResultNames[static_cast<std::size_t>(result)];
    }
    return s;
}

} // namespace trace

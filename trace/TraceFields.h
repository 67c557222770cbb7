#pragma once

#include "device/EntryPoints.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trace {

// The members of one trace line that the panel reads: the whole numbers it
// knows by key, and the entry point the call names. The line is read as
// strict JSON (RFC 8259), so that a well-formed line means the same however it
// is written; a key given twice counts as the last one written. The
// simulator's own form is read in one pass that allocates nothing.
struct TraceFields {
    enum class Key { TNs, Port, Bit, Level, Value, Result, LostLines };
    static constexpr std::size_t KeyCount = 7;

    // The key's value, or std::nullopt when the key is missing or its value
    // is not a whole number in int64's range; a number counts as a double
    // reads it (1.0 and 1e2 are whole, and so is 1e-400, which a double reads
    // as 0).
    std::optional<std::int64_t> operator[](Key key) const {
        return (wholes_ >> static_cast<unsigned>(key) & 1U) != 0
                   ? std::optional(numbers_[static_cast<std::size_t>(key)])
                   : std::nullopt;
    }
    void set(Key key, std::optional<std::int64_t> n) {
        const auto bit = static_cast<std::uint8_t>(1U << static_cast<unsigned>(key));
        wholes_ = static_cast<std::uint8_t>(n ? wholes_ | bit : wholes_ & ~bit);
        numbers_[static_cast<std::size_t>(key)] = n.value_or(0);
    }

    // Whether the line has a "call"; the entry point it names, or
    // std::nullopt unless it is a string that names one.
    bool hasCall() const { return call_ != NoCall; }
    std::optional<device::Entry> call() const {
        return call_ < device::EntryNames.size() ? std::optional(static_cast<device::Entry>(call_))
                                                 : std::nullopt;
    }
    void setCall(std::optional<device::Entry> entry) {
        call_ = entry ? static_cast<std::uint8_t>(*entry) : NamesNone;
    }

    // std::nullopt when the line is not one JSON object.
    static std::optional<TraceFields> read(std::string_view line);
    // The same without the simulator's own form read first: slower.
    static std::optional<TraceFields> readAnyForm(std::string_view line);

    bool operator==(const TraceFields&) const = default;

private:
    static constexpr std::uint8_t NoCall = 0xFF;
    static constexpr std::uint8_t NamesNone = 0xFE;

    // A number and a bit for each key, and the call in a byte, rather than
    // optionals: the reader clears the fields for every line, and in this
    // size that takes a few stores.
    std::array<std::int64_t, KeyCount> numbers_{}; // 0 for a key not in wholes_
    std::uint8_t wholes_ = 0;
    std::uint8_t call_ = NoCall; // an Entry, NoCall or NamesNone
};

} // namespace trace

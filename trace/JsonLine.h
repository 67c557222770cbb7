#pragma once

#include "trace/TraceFields.h"

#include <cstddef>
#include <string_view>

namespace trace {

// Reads one line as strict JSON (RFC 8259), in one pass and without building
// a document: an object whose members are read into fields as TraceFields
// says, every other value checked and passed over. False when the line is not
// one JSON object (fields are then left as they happen to be).
bool readJsonLine(std::string_view line, TraceFields& fields);

// Whole numbers of fewer digits fit an int64 whatever they are.
inline constexpr std::size_t MostPlainDigits = 18;

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace trace

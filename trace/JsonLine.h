#pragma once

#include "trace/TraceFields.h"

#include <string_view>

namespace trace {

// Reads one line as strict JSON (RFC 8259) with nlohmann/json, without
// building a document: an object whose members are read into fields as
// TraceFields says, every other value checked and passed over. False when the
// line is not one JSON object (fields are then left as they happen to be).
bool readJsonLine(std::string_view line, TraceFields& fields);

} // namespace trace

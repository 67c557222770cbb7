// libFuzzer gives the trace reader any line: what the one pass for the
// simulator's own form reads must be what the strict reader reads, and a line
// read into the place of the one before must read as one read afresh. A crash,
// a sanitizer report or a difference ends the run.

#include "trace/TraceFields.h"
#include "trace/TraceLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (trace::TraceFields::read(line) != trace::TraceFields::readAnyForm(line)) {
        std::abort();
    }
    static trace::TraceLine before; // the last input's
    trace::readLine(line, before);
    if (before != trace::readLine(line)) {
        std::abort();
    }
    return 0;
}

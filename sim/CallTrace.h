#pragma once

#include "device/DeviceRef.h"
#include "sim/SimResult.h"
#include "sim/TraceFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// The call trace: one JSON object per call, one per line, appended to the file
// that RAKJOV_SIM_TRACE names before the call returns. Without the variable
// nothing is written. A file that cannot be opened or written is reported once
// on standard error and the calls go on: it is opened again at the next call,
// and the lines it missed are counted; when writing works again the trace
// first gets {"t_ns":<ns>,"lost_lines":<N>}, with the time of the call that
// follows.
class CallTrace {
public:
    // One call's line, begun at the call's entry so that its time and the
    // reference's contents are those the caller passed. Built in place, with
    // no allocation: the blink path makes six of these every tick.
    class Line {
    public:
        Line(const char* call, const device::DeviceRef* ref);
        explicit Line(const char* call);
        // The count of the lines lost before a call's line.
        static Line lostLines(std::int64_t tNs, unsigned long long count);
        Line& arg(const char* name, long value);
        void finish(SimResult result);
        std::int64_t tNs() const { return tNs_; }
        std::string_view text() const { return {text_.data(), length_}; }

    private:
        explicit Line(std::int64_t tNs);
        void append(std::string_view part);
        void append(long long value);

        std::int64_t tNs_;
        std::array<char, 256> text_{};
        std::size_t length_ = 0;
    };

    void record(Line& line, SimResult result);

private:
    // Whether RAKJOV_SIM_TRACE names a file.
    bool traced();
    // Whether the file is open, opening it if need be.
    bool open();
    bool write(const Line& line);
    void reportOnce(const std::string& what);

    TraceFile file_;
    std::string path_;
    bool pathRead_ = false;
    bool reported_ = false;
    unsigned long long lost_ = 0;
};

} // namespace sim

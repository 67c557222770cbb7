#pragma once

#include "device/DeviceRef.h"
#include "sim/SimResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace sim {

// The call trace: one JSON object per call, one per line, appended to the file
// that RAKJOV_SIM_TRACE names and flushed before the call returns. Without the
// variable nothing is written; a file that cannot be written is reported once
// on standard error and the calls go on.
class CallTrace {
public:
    // One call's line, begun at the call's entry so that its time and the
    // reference's contents are those the caller passed. Built in place, with
    // no allocation: the blink path makes six of these every tick.
    class Line {
    public:
        Line(const char* call, const device::DeviceRef* ref);
        explicit Line(const char* call);
        Line& arg(const char* name, long value);
        void finish(SimResult result);
        std::string_view text() const { return {text_.data(), length_}; }

    private:
        void append(std::string_view part);
        void append(long long value);

        std::array<char, 256> text_{};
        std::size_t length_ = 0;
    };

    void record(Line& line, SimResult result);

private:
    std::FILE* file();
    void reportOnce(const std::string& what);

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    bool opened_ = false;
    bool reported_ = false;
};

} // namespace sim

#pragma once

#include "device/DeviceRef.h"
#include "sim/SimResult.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace sim {

// The call trace: one JSON object per call, one per line, appended to the file
// that RAKJOV_SIM_TRACE names and flushed before the call returns. Without the
// variable nothing is written; a file that cannot be written is reported once
// on standard error and the calls go on.
class CallTrace {
public:
    // One call's line, begun at the call's entry so that its time and the
    // reference's contents are those the caller passed.
    class Line {
    public:
        Line(const char* call, const device::DeviceRef* ref);
        Line(const char* call);
        Line& arg(const char* name, long value);
        const std::string& text() const { return text_; }

    private:
        std::string text_;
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

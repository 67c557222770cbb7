#include "sim/CallTrace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool allZero(const device::DeviceRef* ref) {
    return std::all_of(ref->bytes.begin(), ref->bytes.end(),
                       [](std::byte b) { return b == std::byte{0}; });
}

} // namespace

CallTrace::Line::Line(const char* call) {
    text_ = "{\"t_ns\":" + std::to_string(monotonicNs()) + ",\"call\":\"" + call + "\"";
}

CallTrace::Line::Line(const char* call, const device::DeviceRef* ref) : Line(call) {
    if (!ref) {
        text_ += ",\"ref\":null";
        return;
    }
    char address[2 + 2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(ref)));
    text_ += ",\"ref\":\"" + std::string(address) + "\"";
    text_ += allZero(ref) ? ",\"ref_zero\":true" : ",\"ref_zero\":false";
}

CallTrace::Line& CallTrace::Line::arg(const char* name, long value) {
    text_ += ",\"" + std::string(name) + "\":" + std::to_string(value);
    return *this;
}

void CallTrace::record(Line& line, SimResult result) {
    std::FILE* out = file();
    if (!out) {
        return;
    }
    const std::string text =
        line.text() + ",\"result\":" + std::to_string(static_cast<std::int32_t>(result)) + "}\n";
    if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) {
        reportOnce("cannot write trace file " + path_ + ": " + std::strerror(errno));
    }
}

std::FILE* CallTrace::file() {
    if (!opened_) {
        opened_ = true;
        const char* path = std::getenv("RAKJOV_SIM_TRACE");
        if (path && *path) {
            path_ = path;
            file_.reset(std::fopen(path, "a"));
            if (!file_) {
                reportOnce("cannot open trace file " + path_ + ": " + std::strerror(errno));
            }
        }
    }
    return file_.get();
}

void CallTrace::reportOnce(const std::string& what) {
    if (!reported_) {
        reported_ = true;
        std::fprintf(stderr, "rakjov simulator: %s; calls go on without a trace\n", what.c_str());
    }
}

} // namespace sim

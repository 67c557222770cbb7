#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One line of the simulator's call trace: a call, or the simulator's count of
// the lines it could not write before this one (then call is empty).
struct TraceCall {
    std::int64_t tNs = 0;
    std::string call;
    std::string ref;
    bool refZero = false;
    std::vector<std::pair<std::string, std::int64_t>> args; // in the order written
    std::int64_t result = -1;
    std::int64_t lostLines = 0;

    bool isLostLines() const { return call.empty(); }
    std::int64_t arg(const std::string& name) const;
    // "SetISink(6,5,15)": the call and its byte and value arguments.
    std::string signature() const;
};

// Parses one trace line; throws std::runtime_error on anything malformed.
TraceCall parseTraceLine(const std::string& line);

// Every line of a trace file, lost-lines counts included; throws
// std::runtime_error on a malformed line.
std::vector<TraceCall> readTrace(const std::filesystem::path& path);

// A trace file of the test's own: sets RAKJOV_SIM_TRACE, which the simulator
// reads at its first call, and removes the file at the end.
class SimTrace {
public:
    SimTrace();
    ~SimTrace();
    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The calls, without lost-lines counts.
    std::vector<TraceCall> calls() const;
    std::vector<std::string> signatures() const;

private:
    std::filesystem::path path_;
};

void setEnvironment(const char* name, const char* value);

// An address as the trace writes a reference: "0x" and lower-case hex digits.
std::string traceAddress(const void* address);

} // namespace testsupport

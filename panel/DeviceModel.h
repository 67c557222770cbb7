#pragma once

#include "trace/TraceFormat.h"
#include "trace/TraceLine.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace panel {

// What the device is, as far as the trace has shown it.
enum class DeviceState {
    NotOpened, // no successful open yet, and no failed one that found no device
    NoDevice,  // an open found no device attached
    Open,
    Closed,
};

// The simulated device as a trace describes it, fed one line at a time. Only
// calls that succeeded change the device, as in the simulator; every call is
// the last call, and a line that is not a call is counted.
class DeviceModel {
public:
    static constexpr int Ports = trace::Ports;
    static constexpr int BitsPerPort = trace::BitsPerPort;
    static constexpr std::size_t LineCount = std::size_t{Ports} * std::size_t{BitsPerPort};

    struct OutputLine {
        bool touched = false; // a call has set its sink level or data bit
        bool data = false;
        std::optional<int> sinkLevel;
        std::optional<std::int64_t> lastToggleNs;
    };

    // One trace line without its newline.
    void feed(std::string_view line) { feed(line, trace::readLine(line)); }
    // The lines as TraceFollower hands them to its Reader: read[i] is lines[i]
    // read already.
    void feed(std::span<const std::string_view> lines, std::span<const trace::TraceLine> read);
    // Forgets everything, for a trace that starts again.
    void reset() { *this = DeviceModel(); }

    using LineSet = std::bitset<LineCount>;
    static constexpr int indexOf(int port, int bit) { return port * BitsPerPort + bit; }
    // The lines whose state changed since the last call, by indexOf, so that
    // a view need not look at all 64 after every line.
    LineSet takeChangedLines() { return std::exchange(changedLines_, {}); }

    const OutputLine& line(int port, int bit) const {
        return lines_[static_cast<std::size_t>(indexOf(port, bit))];
    }
    DeviceState state() const { return state_; }
    const std::optional<trace::TraceCall>& lastCall() const { return lastCall_; }
    // The time between the last two toggles of the line that toggled last.
    std::optional<std::int64_t> togglePeriodNs() const { return togglePeriodNs_; }
    int badLines() const { return badLines_; }
    // The calls the simulator could not write to the trace, as it says.
    std::int64_t notTraced() const { return notTraced_; }
    const std::string& lastBadLine() const { return lastBadLine_; }

private:
    void feed(std::string_view line, const trace::TraceLine& read);
    void apply(const trace::TraceCall& call);
    OutputLine* lineOf(const trace::TraceCall& call);

    std::array<OutputLine, LineCount> lines_{};
    LineSet changedLines_;
    DeviceState state_ = DeviceState::NotOpened;
    std::optional<trace::TraceCall> lastCall_;
    std::optional<std::int64_t> togglePeriodNs_;
    int badLines_ = 0;
    std::int64_t notTraced_ = 0;
    std::string lastBadLine_;
};

} // namespace panel

/*
 * Builds each traced call's JSON text in a fixed buffer and appends it to the trace file once the
 * result is known. A line grows strictly left to right: the constructors write the time, call name
 * and reference, arg() adds members, and record() has finish() close the object before writing.
 * Failures never reach the caller; they only raise a count that a later successful write puts into
 * the trace.
 */
#include "sim/CallTrace.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iterator>

namespace sim {

namespace {

// Steady clock, so times never run backwards; only differences between them mean anything, not the
// date.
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

CallTrace::Line::Line(std::int64_t tNs) : tNs_(tNs) {
    append("{\"t_ns\":");
    append(static_cast<long long>(tNs));
}

CallTrace::Line::Line(const char* call) : Line(monotonicNs()) {
    append(",\"call\":\"");
    append(call);
    append("\"");
}

// The reference's bytes are examined here, before the call can change them, so ref_zero describes
// what the caller passed in.
CallTrace::Line::Line(const char* call, const device::DeviceRef* ref) : Line(call) {
    if (!ref) {
        append(",\"ref\":null");
        return;
    }
    append(",\"ref\":\"0x");
    const auto address = reinterpret_cast<std::uintptr_t>(ref);
    // to_chars writes straight into the unused tail of the buffer, so length_ must be moved on by
    // hand.
    char* end = std::to_chars(text_.data() + length_, text_.data() + text_.size(), address, 16).ptr;
    length_ = static_cast<std::size_t>(end - text_.data());
    append(allZero(ref) ? "\",\"ref_zero\":true" : "\",\"ref_zero\":false");
}

CallTrace::Line CallTrace::Line::lostLines(std::int64_t tNs, unsigned long long count) {
    Line line(tNs);
    line.append(",\"lost_lines\":");
    line.append(static_cast<long long>(count));
    line.append("}\n");
    return line;
}

CallTrace::Line& CallTrace::Line::arg(const char* name, long value) {
    append(",\"");
    append(name);
    append("\":");
    append(static_cast<long long>(value));
    return *this;
}

void CallTrace::Line::finish(SimResult result) {
    append(",\"result\":");
    append(static_cast<long long>(result));
    append("}\n");
}

// The longest line is well under the buffer; a part that would not fit is cut
// rather than written past the end.
void CallTrace::Line::append(std::string_view part) {
    const std::size_t room = text_.size() - length_;
    const std::size_t n = part.size() < room ? part.size() : room;
    part.copy(text_.data() + length_, n);
    length_ += n;
}

void CallTrace::Line::append(long long value) {
    // The longest long long takes 20 characters, sign included, so the conversion always fits.
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void CallTrace::record(Line& line, SimResult result) {
    if (!traced()) {
        return;
    }
    line.finish(result);
    // The lost count must be on file before this line. With lost_ at 3, a failed count line leaves
    // this call unwritten and makes it 4; if the count goes out but the call's line then fails,
    // lost_ restarts at 1.
    const bool ready = open() && (lost_ == 0 || write(Line::lostLines(line.tNs(), lost_)));
    if (ready) {
        lost_ = 0;
    }
    if (!ready || !write(line)) {
        ++lost_;
    }
}

bool CallTrace::traced() {
    // The setting is read once, so later changes to the environment have no effect.
    if (!pathRead_) {
        pathRead_ = true;
        path_ = tracePathSetting();
    }
    return !path_.empty();
}

bool CallTrace::open() {
    if (!file_.isOpen()) {
        if (const char* error = file_.open(path_.c_str())) {
            reportOnce("cannot open trace file " + path_ + ": " + error);
            return false;
        }
    }
    return true;
}

bool CallTrace::write(const Line& line) {
    const char* error = file_.write(line.text());
    if (error) {
        reportOnce("cannot write trace file " + path_ + ": " + error);
    }
    return !error;
}

void CallTrace::reportOnce(const std::string& what) {
    // Open and write failures share this flag, so only the first of either kind is reported.
    if (!reported_) {
        reported_ = true;
        reportError("rakjov simulator: " + what +
                    "; the calls go on, and the trace counts the lines it misses\n");
    }
}

} // namespace sim

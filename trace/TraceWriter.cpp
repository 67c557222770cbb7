#include "trace/TraceWriter.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>

namespace trace {

namespace {

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads through the pointer, so a null reference has to be handled before the call.
bool allZero(const device::DeviceRef* ref) {
    return std::all_of(ref->bytes.begin(), ref->bytes.end(),
                       [](std::byte b) { return b == std::byte{0}; });
}

} // namespace

// The time is the first key and has no comma before it; appendKey() relies on that when it puts
// one before each later key. The object stays open until finish() or lostLines() closes it.
TraceWriter::Line::Line(std::int64_t tNs) : tNs_(tNs) {
    append("{\"");
    append(key::TNs);
    append("\":");
    append(static_cast<long long>(tNs));
}

TraceWriter::Line::Line(device::Entry call) : Line(monotonicNs()) {
    appendKey(key::Call);
    append("\"");
    append(device::entryName(call));
    append("\"");
}

TraceWriter::Line::Line(device::Entry call, const device::DeviceRef* ref) : Line(call) {
    appendKey(key::Ref);
    // A null reference is written as a bare null, with no ref_zero after it, since there are no
    // bytes to look at.
    if (!ref) {
        append("null");
        return;
    }
    append("\"0x");
    const auto address = reinterpret_cast<std::uintptr_t>(ref);
    char* end = std::to_chars(text_.data() + length_, text_.data() + text_.size(), address, 16).ptr;
    length_ = static_cast<std::size_t>(end - text_.data());
    append("\"");
    appendKey(key::RefZero);
    append(allZero(ref) ? "true" : "false");
}

TraceWriter::Line TraceWriter::Line::lostLines(std::int64_t tNs, unsigned long long count) {
    Line line(tNs);
    line.appendKey(key::LostLines);
    line.append(static_cast<long long>(count));
    line.append("}\n");
    return line;
}

TraceWriter::Line& TraceWriter::Line::arg(std::string_view key, long value) {
    appendKey(key);
    append(static_cast<long long>(value));
    return *this;
}

// Closes the object, so nothing may be appended afterwards. record() calls this itself; a caller
// only adds arguments.
void TraceWriter::Line::finish(Result result) {
    appendKey(key::Result);
    append(static_cast<long long>(result));
    append("}\n");
}

// The longest line is well under the buffer; a part that would not fit is cut
// rather than written past the end.
void TraceWriter::Line::append(std::string_view part) {
    const std::size_t room = text_.size() - length_;
    const std::size_t n = part.size() < room ? part.size() : room;
    part.copy(text_.data() + length_, n);
    length_ += n;
}

void TraceWriter::Line::append(long long value) {
    // Enough for any 64-bit number: 19 digits and a sign.
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TraceWriter::Line::appendKey(std::string_view key) {
    append(",\"");
    append(key);
    append("\":");
}

TraceWriter::TraceWriter(std::string path) : path_(std::move(path)) {}

// The library is unloaded or the process ends: the last calls lost are
// counted now or never, and what cannot be written is said. The lock is taken
// only if it is free at once: at the end on Windows the other threads are
// gone, one of them perhaps while it held it, in the middle of its line.
TraceWriter::~TraceWriter() {
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        file_.takeBackAbandonedLine();
    }
    const unsigned long long lost = lost_;
    if (lost == 0) {
        return;
    }
    const char* error = "another thread was recording a call as the simulator ended";
    if (lock.owns_lock()) {
        error = whyNotOpen();
        if (!error) {
            error = file_.write({Line::lostLines(monotonicNs(), lost).text()});
        }
        if (!error) {
            return;
        }
    }
    const bool one = lost == 1;
    reportError("rakjov simulator: " + std::to_string(lost) + (one ? " call is" : " calls are") +
                " missing from trace file " + path_ + ", and so is " + (one ? "its" : "their") +
                " count: " + error + "\n");
}

// A count goes out in the same write as the call that ends its gap: never on
// its own for a gap that goes on, nor apart from its call.
void TraceWriter::record(Line& line, Result result) {
    if (path_.empty()) {
        return;
    }
    line.finish(result);
    const std::lock_guard lock(mutex_);
    if (whyNotOpen()) {
        ++lost_;
        return;
    }
    const char* error = lost_ == 0
                            ? file_.write({line.text()})
                            : file_.write({Line::lostLines(line.tNs(), lost_).text(), line.text()});
    if (error) {
        reportOnce("cannot write trace file " + path_ + ": " + error);
        ++lost_;
    } else {
        lost_ = 0;
    }
}

const char* TraceWriter::whyNotOpen() {
    if (file_.isOpen()) {
        return nullptr;
    }
    const char* error = file_.open(path_.c_str());
    if (error) {
        reportOnce("cannot open trace file " + path_ + ": " + error);
    }
    return error;
}

// Opening and writing share the one report: after the first failure of either kind, later ones are
// only counted.
void TraceWriter::reportOnce(const std::string& what) {
    if (!reported_) {
        reported_ = true;
        reportError("rakjov simulator: " + what +
                    "; the calls go on, and the trace counts the lines it misses\n");
    }
}

} // namespace trace

#pragma once

#include "device/DeviceRef.h"
#include "device/EntryPoints.h"
#include "trace/TraceFile.h"
#include "trace/TraceFormat.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace trace {

// The simulator's call trace: one JSON object per call, one per line, appended
// to a file before the call returns. Without a file nothing is written. A file
// that cannot be opened or written is reported once on standard error and the
// calls go on: it is opened again at the next call, and the lines it missed
// are counted; when writing works again the trace first gets
// {"t_ns":<ns>,"lost_lines":<N>}, with the time of the call that follows.
// Lines lost at the end are counted once more as the writer goes, when the
// library is unloaded or the process ends; a count that cannot be written
// then is said on standard error.
// Writers in other programs may share the file: each line goes out whole
// between theirs, and each counts its own lost lines. Any thread may record:
// one at a time, under the writer's own lock, since the file's lock is held
// by the process and not by the thread.
class TraceWriter {
public:
    // One call's line, begun at the call's entry so that its time and the
    // reference's contents are those the caller passed. Built in place, with
    // no allocation: the blink path makes six of these every tick.
    class Line {
    public:
        Line(device::Entry call, const device::DeviceRef* ref);
        explicit Line(device::Entry call);
        // The count of the lines lost before a call's line.
        static Line lostLines(std::int64_t tNs, unsigned long long count);
        Line& arg(std::string_view key, long value);
        void finish(Result result);
        std::int64_t tNs() const { return tNs_; }
        std::string_view text() const { return {text_.data(), length_}; }

    private:
        explicit Line(std::int64_t tNs);
        void append(std::string_view part);
        void append(long long value);
        // ,"key":
        void appendKey(std::string_view key);

        std::int64_t tNs_;
        std::array<char, 256> text_{};
        std::size_t length_ = 0;
    };

    // Writes to the file at path; to none when path is empty.
    explicit TraceWriter(std::string path);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void record(Line& line, Result result);

private:
    // Null once the file is open, opening it if need be; else what failed.
    const char* whyNotOpen();
    void reportOnce(const std::string& what);

    std::string path_;
    std::mutex mutex_; // over the file and what is known of it
    TraceFile file_;
    bool reported_ = false;
    // Also read without the lock as the writer goes.
    std::atomic<unsigned long long> lost_ = 0;
};

} // namespace trace

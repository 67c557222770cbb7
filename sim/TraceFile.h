#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// The file that the call trace goes to, written a whole line at a time. The
// library lives inside someone else's program, so nothing here may block it or
// end it: opening and writing never wait (a FIFO with no reader, a full pipe)
// and raise no signal (a pipe whose reader went away, a file size limit).
// Each returns null on success, or what went wrong.
class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // The file's name in UTF-8, as tracePathSetting() gives it.
    const char* open(const char* path);
    bool isOpen() const { return fd_ >= 0; }
    // One write, appended. When only part of the line went, the part is taken
    // back from a regular file; elsewhere the next line begins on a line of
    // its own, so that a torn line never runs into the next.
    const char* write(std::string_view line);

private:
    // One write(2) of the bytes: how many went, or -1 with errno set.
    long long writeOnce(const char* data, std::size_t size);
    // Takes the last bytes written back out of the file, if it can.
    bool takeBack(long long written);

    int fd_ = -1;
    bool midLine_ = false;
};

// RAKJOV_SIM_TRACE in UTF-8, empty when unset: Windows keeps it in UTF-16,
// and its ANSI code page cannot spell every folder's name.
std::string tracePathSetting();

// The library's own reports, on standard error, with no signal either.
void reportError(std::string_view text);

} // namespace sim

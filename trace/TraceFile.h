#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace trace {

// The file that the call trace goes to, written a whole line at a time. The
// library lives inside someone else's program, so nothing here may block it or
// end it: opening never waits (a FIFO with no reader), a write never waits for
// the file (a full pipe) and only briefly for another writer of the same
// trace, and neither raises a signal (a pipe whose reader went away, a file
// size limit). Each returns null on success, or what went wrong.
class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // The file's name in UTF-8, as environmentVariable() gives it.
    const char* open(const char* path);
    bool isOpen() const { return fd_ >= 0; }
    // The parts in one write, appended, under a lock that the writers of one
    // trace share, so that no other writer's line comes between a partly
    // written line and its removal. When only part went, that part is removed
    // again from a regular file; elsewhere the next line begins on a line of
    // its own, so that a torn line never runs into the next. A lock that
    // another writer keeps past a short wait is not waited for: nothing is
    // written.
    const char* write(std::initializer_list<std::string_view> parts);
    // At the end of a process on Windows the system ends the other threads
    // wherever they are, one perhaps in the middle of its line, the lock of
    // the trace still held by this file: removes that line again. Elsewhere
    // the other threads run on and end their lines themselves: nothing to do.
    void takeBackAbandonedLine();

private:
    enum class Lock {
        Held,
        Busy, // another writer has it
        None, // the file takes no locks: written without
    };
    // The lock, waited for a little while at most.
    Lock lock();
    Lock tryLock();
    void unlock();
    // One write of the bytes: how many went, also when it failed part way, or -1
    // with errno set.
    long long writeOnce(const char* data, std::size_t size);
    // Takes the last bytes written back out of the file, if it can.
    bool takeBack(long long written);

    int fd_ = -1;
    bool midLine_ = false;
    // Where the line being written began, while it is; -1 where unknown.
    long long lineStart_ = -1;
};

// A variable of the process's environment in UTF-8, empty when unset: Windows
// keeps it in UTF-16, and its ANSI code page cannot spell every folder's name.
std::string environmentVariable(const char* name);

// The library's own reports, on standard error, with no signal either.
void reportError(std::string_view text);

} // namespace trace

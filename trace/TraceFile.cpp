#include "trace/TraceFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace trace {

namespace {

// Another writer holds the lock for one write and, rarely, the removal of a
// partly written line: a few microseconds. A writer stopped while it holds it
// costs each line this much at most, and the line is counted as lost.
constexpr std::chrono::milliseconds LockWait(10);
constexpr std::chrono::microseconds LockRetry(50);

} // namespace

const char* TraceFile::write(std::initializer_list<std::string_view> parts) {
    // A part line left behind is ended first, in the same write.
    std::array<char, 512> text;
    std::size_t size = 0;
    if (midLine_) {
        text[size++] = '\n';
    }
    for (std::string_view part : parts) {
        const std::size_t n = std::min(part.size(), text.size() - size);
        part.copy(text.data() + size, n);
        size += n;
    }

    const Lock held = lock();
    if (held == Lock::Busy) {
        return "another writer of the trace kept it locked";
    }
    const long long written = writeOnce(text.data(), size);
    const int error = errno;
    const bool torn = written > 0 && static_cast<std::size_t>(written) < size;
    if (torn && !takeBack(written)) {
        midLine_ = true;
    }
    lineStart_ = -1;
    if (held == Lock::Held) {
        unlock();
    }
    if (written < 0) {
        return std::strerror(error);
    }
    if (static_cast<std::size_t>(written) < size) {
        return "only part of a line could be written";
    }
    midLine_ = false;
    return nullptr;
}

TraceFile::Lock TraceFile::lock() {
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    for (;;) {
        const Lock got = tryLock();
        if (got != Lock::Busy || std::chrono::steady_clock::now() >= deadline) {
            return got;
        }
        std::this_thread::sleep_for(LockRetry);
    }
}

} // namespace trace

#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// How long the thread that reads it has waited for a processor, as the kernel
// counts it (/proc/thread-self/schedstat; under wine the same file through
// its drive Z:), read with the time at each read(): the thread that runs the
// event loop reads it between the loop's steps. A wait is counted when the
// thread runs again, so the waits counted between two readings hold all the
// waiting done between them. Where the system tells nothing, no wait.
class CpuWait {
public:
    void read();
    // The wait counted from the last reading done by beginNs to the first
    // begun at endNs or after (or the last one), in ns of steady_clock, the
    // clock the simulator stamps its calls with.
    std::int64_t waited(std::int64_t beginNs, std::int64_t endNs) const;

private:
    struct Reading {
        std::int64_t begunNs;
        std::int64_t endedNs;
        std::int64_t waitedNs;
    };
    std::vector<Reading> readings_;
};

std::int64_t nowNs();

} // namespace testsupport

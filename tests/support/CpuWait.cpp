/*
 * Samples the kernel's running total of a thread's processor wait and tells how much it grew
 * around a span of time. The measured thread must itself call read(), and the readings stay in
 * time order because each is appended, which the searches in waited() rely on.
 */
#include "support/CpuWait.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace testsupport {

namespace {

#ifdef _WIN32
constexpr char SchedStat[] = "Z:\\proc\\thread-self\\schedstat";
#else
constexpr char SchedStat[] = "/proc/thread-self/schedstat";
#endif

// The second field: the time spent runnable but waiting for a processor.
std::int64_t waitedSoFar() {
    // Opened afresh so that the path resolves to the calling thread and the total is current; a
    // failed read counts as 0.
    std::ifstream file(SchedStat);
    std::int64_t onCpu = 0;
    std::int64_t waiting = 0;
    return file >> onCpu >> waiting ? waiting : 0;
}

} // namespace

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CpuWait::read() {
    const std::int64_t begun = nowNs();
    const std::int64_t waited = waitedSoFar();
    readings_.push_back({begun, nowNs(), waited});
}

std::int64_t CpuWait::waited(std::int64_t beginNs, std::int64_t endNs) const {
    if (readings_.empty()) {
        return 0;
    }
    // With totals 5, 7 and 12 read at 0, 10 and 20, the span 12 to 18 gives 12 - 7 = 5.
    const auto before = std::find_if(readings_.rbegin(), readings_.rend(),
                                     [&](const Reading& r) { return r.endedNs <= beginNs; });
    const auto after = std::find_if(readings_.begin(), readings_.end(),
                                    [&](const Reading& r) { return r.begunNs >= endNs; });
    const std::int64_t last =
        after == readings_.end() ? readings_.back().waitedNs : after->waitedNs;
    return last - (before == readings_.rend() ? 0 : before->waitedNs);
}

} // namespace testsupport

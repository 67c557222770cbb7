#include "clock/KernelTimer.h"

#include <cerrno>
#include <ctime>
#include <system_error>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr long NsPerSecond = 1'000'000'000;

// The kernel refuses a nanosecond field of a full second or more, hence the split: 1500 ms becomes
// 1 s and 500,000,000 ns.
timespec toTimespec(std::chrono::nanoseconds ns) {
    return {static_cast<time_t>(ns.count() / NsPerSecond),
            static_cast<long>(ns.count() % NsPerSecond)};
}

std::chrono::nanoseconds now() {
    timespec reading{};
    clock_gettime(CLOCK_MONOTONIC, &reading);
    return std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec);
}

void settime(int fd, int flags, const itimerspec& setting) {
    if (timerfd_settime(fd, flags, &setting, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }
}

} // namespace

KernelTimer::KernelTimer() : handle_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (handle_ < 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    }
}

KernelTimer::~KernelTimer() {
    close(handle_);
}

// Absolute times on CLOCK_MONOTONIC: the kernel keeps the grid itself.
void KernelTimer::start(std::chrono::nanoseconds period) {
    const std::chrono::nanoseconds origin = now();
    grid_.lay(origin, period);
    settime(handle_, TFD_TIMER_ABSTIME, {toTimespec(period), toTimespec(origin + period)});
}

// Disarming also clears any expiry not yet read.
void KernelTimer::stop() {
    grid_.clear();
    settime(handle_, 0, {});
}

// The read only clears the signal; the count comes from the clock read after
// it, like the Windows timer's. A point that passes in between signals again
// and is found then or already: a look that finds nothing, never one point
// counted twice.
GridPoints KernelTimer::expirations() {
    std::uint64_t signalled = 0;
    [[maybe_unused]] const ssize_t got = read(handle_, &signalled, sizeof signalled);
    return grid_.look(now());
}

bool KernelTimer::wait(std::chrono::milliseconds timeout) const {
    pollfd watched{handle_, POLLIN, 0};
    return poll(&watched, 1, static_cast<int>(timeout.count())) == 1;
}

const char* KernelTimer::kind() const {
    return "timerfd";
}

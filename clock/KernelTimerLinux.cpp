/*
 * Keeps the periodic grid in a timerfd: start() gives the kernel an absolute first expiry and a
 * period, the descriptor turns readable at an expiry, and expirations() reads the kernel's count,
 * which resets it. The descriptor is the only state.
 */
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
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::chrono::nanoseconds first =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + period;
    settime(handle_, TFD_TIMER_ABSTIME, {toTimespec(period), toTimespec(first)});
}

// Disarming also clears any expiry not yet read.
void KernelTimer::stop() {
    settime(handle_, 0, {});
}

std::uint64_t KernelTimer::expirations() {
    std::uint64_t count = 0;
    // The descriptor is non-blocking, so with no new expiry the read fails at once and gives 0;
    // after a stall over three grid points, one read gives 3.
    if (read(handle_, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        return 0;
    }
    return count;
}

bool KernelTimer::wait(std::chrono::milliseconds timeout) const {
    pollfd watched{handle_, POLLIN, 0};
    return poll(&watched, 1, static_cast<int>(timeout.count())) == 1;
}

const char* KernelTimer::kind() const {
    return "timerfd";
}

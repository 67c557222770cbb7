#pragma once

#include <chrono>
#include <cstdint>

#if defined(_WIN32)
using KernelTimerHandle = void*; // a HANDLE, signalled at each expiry
#else
using KernelTimerHandle = int; // a file descriptor, readable at each expiry
#endif

// A periodic kernel timer whose expiries lie on a fixed grid: expiry k at the
// start time + k x period, with no drift, as precisely as the kernel wakes.
// The handle is watched by the event loop; after it signals, expirations()
// tells how many grid points have passed, so a stall gives one tick, not a
// burst, and the grid goes on. It needs no Qt.
class KernelTimer {
public:
    // Throws std::system_error when the kernel refuses a timer.
    KernelTimer();
    ~KernelTimer();
    KernelTimer(const KernelTimer&) = delete;
    KernelTimer& operator=(const KernelTimer&) = delete;

    // Lays the grid from now: the first expiry one full period from now.
    void start(std::chrono::nanoseconds period);
    void stop();

    KernelTimerHandle handle() const { return handle_; }

    // The grid points passed since the last call; 0 when none (a spurious
    // wake-up, or a stop in between).
    std::uint64_t expirations();

private:
    KernelTimerHandle handle_;
#if defined(_WIN32)
    std::int64_t period100ns_ = 0;
    std::int64_t nextDue100ns_ = 0;
    bool running_ = false;
#endif
};

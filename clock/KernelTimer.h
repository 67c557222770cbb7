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

    // Blocks until the handle signals or the timeout passes, for callers
    // without an event loop; true when it signalled.
    bool wait(std::chrono::milliseconds timeout) const;

    // The grid points passed since the last call; 0 when none (a spurious
    // wake-up, or a stop in between).
    std::uint64_t expirations();

    // What the kernel gave, for reports: "timerfd", "high-resolution waitable
    // timer" or "waitable timer".
    const char* kind() const;

private:
    KernelTimerHandle handle_;
#if defined(_WIN32)
    // A waitable timer fires once: each expiry is re-armed for the next grid
    // point, counted on the performance counter from the start.
    void arm(std::chrono::nanoseconds due);

    bool highResolution_;
    bool running_ = false;
    std::chrono::nanoseconds period_{};
    std::chrono::nanoseconds origin_{};
    std::int64_t counted_ = 0;
#endif
};

#pragma once

#include "clock/TimerGrid.h"

#include <chrono>

#if defined(_WIN32)
using KernelTimerHandle = void*; // a HANDLE, signalled at each expiry
#else
using KernelTimerHandle = int; // a file descriptor, readable at each expiry
#endif

// A periodic kernel timer whose expiries lie on a fixed grid: expiry k at the
// start time + k x period, with no drift, as precisely as the kernel wakes.
// The handle is watched by the event loop; after it signals, expirations()
// tells how many grid points have passed and how long ago the latest did, so
// a stall gives one look, not a burst, and the grid goes on. It needs no Qt.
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

    // The grid points passed since the last call, and how long ago the latest
    // of them passed; none after a spurious wake-up, or a stop in between.
    GridPoints expirations();

    // What the kernel gave, for reports: "timerfd", "high-resolution waitable
    // timer" or "waitable timer".
    const char* kind() const;

private:
    KernelTimerHandle handle_;
    // On the clock the kernel timer runs on: CLOCK_MONOTONIC, or the
    // performance counter.
    TimerGrid grid_;
#if defined(_WIN32)
    // A waitable timer fires once: each expiry is re-armed for the next grid
    // point.
    void arm(std::chrono::nanoseconds due);

    bool highResolution_;
#endif
};

#pragma once

#include "clock/KernelTimer.h"

// The blink clock's rules, for both windows: Interval in milliseconds (0
// gives no ticks) and Enabled, over the kernel timer. Switching it on, or a
// new interval while it is on, lays the grid from that moment: the first tick
// one period later, tick k at k periods. The window's event loop watches
// handle() and calls expired() when it signals.
class BlinkClockState {
public:
    int interval() const { return interval_; }
    bool isEnabled() const { return enabled_; }

    void setInterval(int ms);
    void setEnabled(bool enabled);

    KernelTimerHandle handle() const { return kernelTimer_.handle(); }
    // For callers without an event loop: true when the handle signalled
    // within the timeout.
    bool wait(std::chrono::milliseconds timeout) const { return kernelTimer_.wait(timeout); }
    // True when a tick is due: once however many grid points a stall let
    // pass, never after the clock was switched off.
    bool expired() { return kernelTimer_.expirations() > 0; }

private:
    void arm();

    KernelTimer kernelTimer_;
    int interval_ = 0;
    bool enabled_ = false;
};

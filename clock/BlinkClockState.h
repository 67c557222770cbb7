#pragma once

#include "clock/KernelTimer.h"

// The blink clock's rules, for both windows: Interval in milliseconds (0
// gives no ticks) and Enabled, over the kernel timer. Switching it on, or a
// new interval while it is on, lays the grid from that moment: the first tick
// one period later, tick k at k periods. A tick comes on a grid point or not
// at all, and a point once missed is dropped, never made up later: one that
// passed while a device call ran (the window says when each call has
// returned), and one more than a quarter of the period gone when the event
// loop gets to it (a stall, a stopped or starved process). The window's event
// loop watches handle() and calls expired() when it signals.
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
    // True when a tick is due now: once however many grid points a stall let
    // pass, never after the clock was switched off.
    bool expired() { return isDue(kernelTimer_.expirations(), interval_); }
    // After a device call has returned: the points that passed while it ran
    // give no tick, so the next is the next point from now.
    void skipPassedPoints() { kernelTimer_.expirations(); }

    // The rule, on what a look at the grid found: a fresh point, the latest
    // at most a quarter of the period ago.
    static bool isDue(const GridPoints& found, int intervalMs);

private:
    void arm();

    KernelTimer kernelTimer_;
    int interval_ = 0;
    bool enabled_ = false;
};

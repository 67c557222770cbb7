#pragma once

#include "ui/KernelTimer.h"

// A timer control: Interval in milliseconds (0 gives no ticks) and Enabled.
// Ticks lie on a fixed grid from the moment it is armed. The message loop
// waits for handle() besides input and calls expired() when it signals: true
// when a tick is due, once however many grid points a stall let pass.
class BlinkClock {
public:
    int interval() const { return interval_; }
    bool isEnabled() const { return enabled_; }

    // While enabled, a new interval lays the grid afresh from now.
    void setInterval(int ms);
    void setEnabled(bool enabled);

    KernelTimerHandle handle() const { return kernelTimer_.handle(); }
    bool expired() { return kernelTimer_.expirations() > 0; }

private:
    void arm();

    KernelTimer kernelTimer_;
    int interval_ = 0;
    bool enabled_ = false;
};

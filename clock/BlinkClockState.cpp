#include "clock/BlinkClockState.h"

#include <chrono>

// While off, the timer is already stopped: a new interval is only kept, so
// that the grid laid by the switch on that follows is laid at once.
void BlinkClockState::setInterval(int ms) {
    interval_ = ms < 0 ? 0 : ms;
    if (enabled_) {
        arm();
    }
}

void BlinkClockState::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    arm();
}

void BlinkClockState::arm() {
    if (enabled_ && interval_ > 0) {
        kernelTimer_.start(std::chrono::milliseconds(interval_));
    } else {
        kernelTimer_.stop();
    }
}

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

// One hard cut, whatever made the tick late: room for a busy machine's
// wake-up, and still a step that keeps the beat.
bool BlinkClockState::isDue(const GridPoints& found, int intervalMs) {
    const std::chrono::nanoseconds lateLimit =
        std::chrono::nanoseconds(std::chrono::milliseconds(intervalMs)) / 4;
    return found.passed > 0 && found.sinceLatest <= lateLimit;
}

void BlinkClockState::arm() {
    if (enabled_ && interval_ > 0) {
        kernelTimer_.start(std::chrono::milliseconds(interval_));
    } else {
        kernelTimer_.stop();
    }
}

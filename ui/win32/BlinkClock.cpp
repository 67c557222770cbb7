#include "ui/win32/BlinkClock.h"

#include <chrono>

void BlinkClock::setInterval(int ms) {
    interval_ = ms < 0 ? 0 : ms;
    arm();
}

void BlinkClock::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    arm();
}

void BlinkClock::arm() {
    if (enabled_ && interval_ > 0) {
        kernelTimer_.start(std::chrono::milliseconds(interval_));
    } else {
        kernelTimer_.stop();
    }
}

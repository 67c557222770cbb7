#include "clock/TimerGrid.h"

void TimerGrid::lay(std::chrono::nanoseconds origin, std::chrono::nanoseconds period) {
    origin_ = origin;
    period_ = period;
    counted_ = 0;
}

// A reading before the origin, or one that finds no point beyond those
// already found, finds nothing.
GridPoints TimerGrid::look(std::chrono::nanoseconds now) {
    if (!isLaid() || now < origin_) {
        return {};
    }
    const std::int64_t passed = (now - origin_) / period_;
    if (passed <= counted_) {
        return {};
    }
    const GridPoints found{static_cast<std::uint64_t>(passed - counted_),
                           now - (origin_ + passed * period_)};
    counted_ = passed;
    return found;
}

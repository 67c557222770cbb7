#pragma once

#include <chrono>
#include <cstdint>

// What one look at a timer's grid finds: the points passed since the last
// look, and how long before the look the latest of them passed (zero when
// none did).
struct GridPoints {
    std::uint64_t passed = 0;
    std::chrono::nanoseconds sinceLatest{};
};

// The grid of a periodic timer on one clock: point k at origin + k x period,
// from k = 1. Points are counted from readings of that clock, not from the
// timer's signals: a signal a little early, or one left over from a grid laid
// before, counts nothing, and a stall counts every point it passed. One
// reading gives both the count and how late the look is, so that a point
// passing between two readings cannot be counted for one and timed by the
// other.
class TimerGrid {
public:
    void lay(std::chrono::nanoseconds origin, std::chrono::nanoseconds period);
    // No grid: every look finds nothing.
    void clear() { period_ = {}; }
    bool isLaid() const { return period_.count() > 0; }

    // The points passed by now that no earlier look found.
    GridPoints look(std::chrono::nanoseconds now);
    // The first point that no look has found yet.
    std::chrono::nanoseconds nextPoint() const { return origin_ + (counted_ + 1) * period_; }

private:
    std::chrono::nanoseconds origin_{};
    std::chrono::nanoseconds period_{};
    std::int64_t counted_ = 0;
};

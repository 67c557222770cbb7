#include "panel/PanelPlace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace panel {

namespace {

ScreenRect at(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// The length that [a0, a1) and [b0, b1) share.
int shared(int a0, int a1, int b0, int b1) {
    return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

std::int64_t overlap(const ScreenRect& a, const ScreenRect& b) {
    return std::int64_t{shared(a.left, a.right, b.left, b.right)} *
           shared(a.top, a.bottom, b.top, b.bottom);
}

bool holds(const ScreenRect& outer, const ScreenRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// How far apart, squared: 0 for rectangles that touch or overlap.
std::int64_t distance(const ScreenRect& a, const ScreenRect& b) {
    const std::int64_t dx = std::max({0, a.left - b.right, b.left - a.right});
    const std::int64_t dy = std::max({0, a.top - b.bottom, b.top - a.bottom});
    return dx * dx + dy * dy;
}

// Moved no further than it takes to lie within [low, high); the low edge
// wins when it is too long for it.
int within(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

ScreenRect movedOnto(const ScreenRect& area, const ScreenRect& frame) {
    return at(within(frame.left, frame.width(), area.left, area.right),
              within(frame.top, frame.height(), area.top, area.bottom), frame.width(),
              frame.height());
}

// The work area that holds most of the rectangle, else the nearest one.
const ScreenRect& screenOf(std::span<const ScreenRect> workAreas, const ScreenRect& rect) {
    const ScreenRect* best = &workAreas.front();
    std::int64_t most = -1;
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (const ScreenRect& area : workAreas) {
        const std::int64_t held = overlap(area, rect);
        const std::int64_t apart = distance(area, rect);
        if (held > most || (held == 0 && most == 0 && apart < nearest)) {
            best = &area;
            most = held;
            nearest = apart;
        }
    }
    return *best;
}

// Of the two ends of [low, high), where a length of it shares the least with
// [a0, a1): a length shares most in the middle, so an end is always the
// least. The high end on a tie.
int leastShared(int length, int low, int high, int a0, int a1) {
    const int first = within(low, length, low, high);
    const int last = within(high, length, low, high);
    return shared(first, first + length, a0, a1) < shared(last, last + length, a0, a1) ? first
                                                                                       : last;
}

} // namespace

ScreenRect placeBeside(std::span<const ScreenRect> workAreas, const ScreenRect& form1, int width,
                       int height) {
    if (workAreas.empty()) {
        return at(form1.right, form1.top, width, height);
    }
    const ScreenRect& area = screenOf(workAreas, form1);
    const int level = within(form1.top, height, area.top, area.bottom);
    const int aligned = within(form1.left, width, area.left, area.right);
    const std::array<ScreenRect, 4> beside{
        at(form1.right, level, width, height),
        at(form1.left - width, level, width, height),
        at(aligned, form1.bottom, width, height),
        at(aligned, form1.top - height, width, height),
    };
    for (const ScreenRect& place : beside) {
        if (holds(area, place) && overlap(place, form1) == 0) {
            return place;
        }
    }
    // The cover is the product of what the panel shares with Form1 across and
    // down, each of which is least at an end of the work area.
    return at(leastShared(width, area.left, area.right, form1.left, form1.right),
              leastShared(height, area.top, area.bottom, form1.top, form1.bottom), width, height);
}

bool liesOnAScreen(std::span<const ScreenRect> workAreas, const ScreenRect& rect) {
    return std::any_of(workAreas.begin(), workAreas.end(),
                       [&rect](const ScreenRect& area) { return overlap(area, rect) > 0; });
}

ScreenRect keepOnAScreen(std::span<const ScreenRect> workAreas, const ScreenRect& frame) {
    if (workAreas.empty() || liesOnAScreen(workAreas, frame)) {
        return frame;
    }
    // On no screen, so screenOf gives the nearest.
    return movedOnto(screenOf(workAreas, frame), frame);
}

bool standsClear(std::span<const ScreenRect> workAreas, const ScreenRect& form1,
                 const ScreenRect& frame) {
    return overlap(frame, form1) == 0 &&
           std::any_of(workAreas.begin(), workAreas.end(),
                       [&frame](const ScreenRect& area) { return holds(area, frame); });
}

} // namespace panel

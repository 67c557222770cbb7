#pragma once

#include <span>

namespace panel {

// A rectangle on the screens, in the window system's pixels; right and bottom
// lie just outside it.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// A panel told to stand beside Form1 looks for it this often, and shows
// itself unplaced when Form1 has not shown within Form1WaitMs: a first start
// under wine may take seconds.
constexpr int Form1LookMs = 50;
constexpr int Form1WaitMs = 30000;

// Where the panel's window goes, its frame included, among the screens' work
// areas (the screen less its taskbars and docks). Every rectangle is a
// window's whole frame.

// Beside Form1: wholly on the work area of the screen that holds most of
// Form1, and never over or under it: right of Form1, else left of it (level
// with its top), else below it, else above it (level with its left edge),
// each moved no further than it takes to stay on that screen. Where none of
// these has room (Form1 maximised, a narrow screen), the place on that screen
// that covers Form1 least, to the right and then to the bottom of equal ones.
// A panel larger than the work area keeps its top left corner, and so its
// title bar, on it.
ScreenRect placeBeside(std::span<const ScreenRect> workAreas, const ScreenRect& form1, int width,
                       int height);

// Whether any part of the rectangle lies on a work area.
bool liesOnAScreen(std::span<const ScreenRect> workAreas, const ScreenRect& rect);

// A place given for the panel: kept where it lies on a screen, else brought
// wholly onto the nearest one.
ScreenRect keepOnAScreen(std::span<const ScreenRect> workAreas, const ScreenRect& frame);

// Whether the panel at frame stands wholly on one work area and clear of
// Form1: then a panel that has grown, or that its user has moved, stays where
// it is.
bool standsClear(std::span<const ScreenRect> workAreas, const ScreenRect& form1,
                 const ScreenRect& frame);

} // namespace panel

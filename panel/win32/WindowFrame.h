#pragma once

#include "panel/PanelPlace.h"

#include <windows.h>

#include <vector>

// A top-level window's frame as its user sees it, in screen pixels: without
// the borders that Windows 10 and later draw invisibly around it for sizing
// (DWM's extended frame bounds), and where it lies restored while it is
// minimised (its placement's normal position). A minimised window's invisible
// borders are not known, and count as frame.
namespace panel::frame {

ScreenRect restored(HWND window);

// Moves the window, or its restored place while it is minimised, so that
// restored() has its top left corner at left, top. Sizes are left alone.
void moveRestored(HWND window, int left, int top);

// Each monitor's work area: the monitor less its taskbars and docks.
std::vector<ScreenRect> workAreas();

} // namespace panel::frame

/*
 * Measures and moves a top-level window by its visible frame, and lists the monitors' work areas.
 * A minimised window goes through its placement, any other through its live rectangle.
 * moveRestored() shifts by the distance from what restored() reports, so the two must measure
 * alike.
 */
#include "panel/win32/WindowFrame.h"

#include <dwmapi.h>

namespace panel::frame {

namespace {

ScreenRect screenRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// A placement is in workspace coordinates, but for a tool window's: they lie
// off the screen's by where the work area of the window's monitor begins in
// it (a taskbar at its top or left).
POINT workspaceOffset(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) ||
        !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        return {0, 0};
    }
    // With a 40 pixel taskbar at the top this is {0, 40}: a placement's top of 10 is 50 on the
    // screen.
    return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

// False also when the placement cannot be read; callers then use the live rectangle. The length
// must be set before the call.
bool minimisedPlacement(HWND window, WINDOWPLACEMENT& placement) {
    placement = {};
    placement.length = sizeof placement;
    return IsIconic(window) && GetWindowPlacement(window, &placement);
}

BOOL CALLBACK addWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        reinterpret_cast<std::vector<ScreenRect>*>(areas)->push_back(screenRect(info.rcWork));
    }
    return TRUE;
}

} // namespace

ScreenRect restored(HWND window) {
    WINDOWPLACEMENT placement;
    if (minimisedPlacement(window, placement)) {
        const POINT offset = workspaceOffset(window);
        OffsetRect(&placement.rcNormalPosition, offset.x, offset.y);
        return screenRect(placement.rcNormalPosition);
    }
    RECT rect{};
    // If DWM fails or gives an empty rectangle, the outer one stands in, sizing borders included.
    if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect)) &&
        !IsRectEmpty(&rect)) {
        return screenRect(rect);
    }
    GetWindowRect(window, &rect);
    return screenRect(rect);
}

void moveRestored(HWND window, int left, int top) {
    const ScreenRect now = restored(window);
    WINDOWPLACEMENT placement;
    if (minimisedPlacement(window, placement)) {
        // A distance is the same in workspace and screen coordinates, so no offset is needed here.
        OffsetRect(&placement.rcNormalPosition, left - now.left, top - now.top);
        // It stays minimised, and another window keeps the focus.
        placement.showCmd = SW_SHOWMINNOACTIVE;
        placement.flags = 0;
        SetWindowPlacement(window, &placement);
        return;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    // SetWindowPos takes the outer corner: with that at 100, the visible edge at 107 and left 500,
    // it gets 493, which puts the visible edge at 500.
    SetWindowPos(window, nullptr, rect.left + left - now.left, rect.top + top - now.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<ScreenRect> workAreas() {
    std::vector<ScreenRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

} // namespace panel::frame

#pragma once

#include "panel/PanelPlace.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace panel {

// Another program's top-level window on the X server, found by the process id
// that its toolkit writes on it (_NET_WM_PID): its frame as the window manager
// draws it (_NET_FRAME_EXTENTS) and whether it is minimised. In the server's
// pixels. Each look asks the server afresh: the window may come, go or move.
class ProgramWindowX11 {
public:
    // The widths of a window manager's frame around a window.
    struct Margins {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    struct Look {
        ScreenRect frame; // its normal place while it is minimised
        Margins margins;
        bool minimised = false;
    };

    ProgramWindowX11(xcb_connection_t* connection, std::uint32_t processId);

    // Nothing while the program shows no window, or while the window manager
    // has not framed it yet.
    std::optional<Look> look() const;

private:
    enum Atom : std::size_t {
        ClientList,
        Pid,
        FrameExtents,
        Supported,
        SupportingWmCheck,
        WmState,
        NetWmState,
        Hidden,
        AtomCount
    };
    static constexpr std::array<std::string_view, AtomCount> AtomNames{
        "_NET_CLIENT_LIST",         "_NET_WM_PID", "_NET_FRAME_EXTENTS", "_NET_SUPPORTED",
        "_NET_SUPPORTING_WM_CHECK", "WM_STATE",    "_NET_WM_STATE",      "_NET_WM_STATE_HIDDEN"};

    std::vector<std::uint32_t> property(xcb_window_t window, Atom name) const;
    std::vector<xcb_window_t> topLevels() const;
    bool isProgramsWindow(xcb_window_t window, bool managed) const;
    bool isMinimised(xcb_window_t window) const;
    bool isSettled(xcb_window_t window, const ScreenRect& frame) const;

    xcb_connection_t* connection_;
    std::uint32_t processId_;
    xcb_window_t root_ = XCB_NONE;
    std::array<xcb_atom_t, AtomCount> atoms_{};
};

} // namespace panel

#include "panel/qt/ProgramWindowX11.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace panel {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// ICCCM's WM_STATE of a window its window manager has iconified.
constexpr std::uint32_t IconicState = 3;

} // namespace

ProgramWindowX11::ProgramWindowX11(xcb_connection_t* connection, std::uint32_t processId)
    : connection_(connection), processId_(processId) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (std::size_t k = 0; k < AtomCount; ++k) {
        cookies[k] = xcb_intern_atom(
            connection_, 0, static_cast<std::uint16_t>(AtomNames[k].size()), AtomNames[k].data());
    }
    for (std::size_t k = 0; k < AtomCount; ++k) {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, cookies[k], nullptr));
        atoms_[k] = reply ? reply->atom : XCB_NONE;
    }
}

// A property of 32-bit items, of any type; empty when the window has none.
std::vector<std::uint32_t> ProgramWindowX11::property(xcb_window_t window, Atom name) const {
    // Room for a long client list: a desktop with many windows.
    constexpr std::uint32_t MostItems = 4096;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, atoms_[name],
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, MostItems),
                               nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

// The windows a window manager manages, or with none the root's children.
std::vector<xcb_window_t> ProgramWindowX11::topLevels() const {
    std::vector<xcb_window_t> managed = property(root_, ClientList);
    if (!managed.empty()) {
        return managed;
    }
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// The program's main window: one of its own that stands for itself (no
// dialog's WM_TRANSIENT_FOR), and, where no window manager lists it, shown.
bool ProgramWindowX11::isProgramsWindow(xcb_window_t window, bool managed) const {
    const std::vector<std::uint32_t> pid = property(window, Pid);
    if (pid.empty() || pid.front() != processId_) {
        return false;
    }
    const Reply<xcb_get_property_reply_t> transient(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (transient && xcb_get_property_value_length(transient.get()) > 0) {
        return false;
    }
    if (managed) {
        return true;
    }
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && !attributes->override_redirect &&
           attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool ProgramWindowX11::isMinimised(xcb_window_t window) const {
    const std::vector<std::uint32_t> state = property(window, WmState);
    if (!state.empty() && state.front() == IconicState) {
        return true;
    }
    const std::vector<std::uint32_t> states = property(window, NetWmState);
    return std::find(states.begin(), states.end(), atoms_[Hidden]) != states.end();
}

std::optional<ProgramWindowX11::Look> ProgramWindowX11::look() const {
    const bool managed = !property(root_, SupportingWmCheck).empty();
    const std::vector<xcb_window_t> windows = topLevels();
    const auto found = std::find_if(windows.begin(), windows.end(), [&](xcb_window_t window) {
        return isProgramsWindow(window, managed);
    });
    if (found == windows.end()) {
        return std::nullopt;
    }
    const xcb_window_t window = *found;
    Look look;
    const std::vector<std::uint32_t> extents = property(window, FrameExtents);
    if (extents.size() == 4) {
        look.margins = {static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                        static_cast<int>(extents[1]), static_cast<int>(extents[3])};
    } else if (managed) {
        // A window manager that frames windows says so, and says the frame
        // once it has made it.
        const std::vector<std::uint32_t> supported = property(root_, Supported);
        if (std::find(supported.begin(), supported.end(), atoms_[FrameExtents]) !=
            supported.end()) {
            return std::nullopt;
        }
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt; // gone meanwhile
    }
    const int border = geometry->border_width;
    look.frame = {origin->dst_x - border - look.margins.left,
                  origin->dst_y - border - look.margins.top,
                  origin->dst_x + geometry->width + border + look.margins.right,
                  origin->dst_y + geometry->height + border + look.margins.bottom};
    if (!isSettled(window, look.frame)) {
        return std::nullopt;
    }
    look.minimised = isMinimised(window);
    return look;
}

// The window manager's own window around the window holds all of its frame,
// but while it draws the window being minimised or restored (openbox shrinks
// the frame towards where the window goes) or has not framed it yet.
bool ProgramWindowX11::isSettled(xcb_window_t window, const ScreenRect& frame) const {
    xcb_window_t outer = window;
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, outer), nullptr));
        if (!tree) {
            return false;
        }
        if (tree->parent == root_ || tree->parent == XCB_NONE) {
            break;
        }
        outer = tree->parent;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, outer), nullptr));
    return geometry && geometry->width + 2 * geometry->border_width >= frame.width() &&
           geometry->height + 2 * geometry->border_width >= frame.height();
}

} // namespace panel

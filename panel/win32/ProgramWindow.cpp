/*
 * Walks the system's top-level windows for the first that passes as the process's main window, and
 * tells by the process's handle whether it still runs.
 */
#include "panel/win32/ProgramWindow.h"

#include "panel/win32/WindowFrame.h"

namespace panel {

namespace {

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK checkWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window) &&
        GetWindow(window, GW_OWNER) == nullptr &&
        !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
        search.found = window;
        // FALSE ends the enumeration, so of several matches the first one met is taken.
        return FALSE;
    }
    return TRUE;
}

} // namespace

ProgramWindow::ProgramWindow(DWORD processId)
    : processId_(processId), process_(OpenProcess(SYNCHRONIZE, FALSE, processId)) {}

std::optional<ProgramWindow::Look> ProgramWindow::look() const {
    Search search{processId_, nullptr};
    EnumWindows(checkWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        return std::nullopt;
    }
    return Look{frame::restored(search.found), IsIconic(search.found) != FALSE};
}

bool ProgramWindow::hasEnded() const {
    // A process handle is signalled once its process exits, so a zero wait that times out means it
    // still runs. No handle counts as ended.
    return !process_ || WaitForSingleObject(process_.get(), 0) != WAIT_TIMEOUT;
}

} // namespace panel

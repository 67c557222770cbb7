#pragma once

#include "panel/PanelPlace.h"
#include "win32/Handle.h"

#include <windows.h>

#include <optional>

namespace panel {

// Another program's main window, found by its process id: a shown top-level
// window of the process that no other window owns (a dialog's owner is the
// window it belongs to) and that is no tool window. Each look asks the system
// afresh: the window may come, go or move.
class ProgramWindow {
public:
    struct Look {
        ScreenRect frame; // as frame::restored() gives it
        bool minimised = false;
    };

    explicit ProgramWindow(DWORD processId);

    // Nothing while the program shows no such window.
    std::optional<Look> look() const;
    // Whether the process has ended, or never was.
    bool hasEnded() const;

private:
    DWORD processId_;
    win32::Handle process_;
};

} // namespace panel

#pragma once

#include "panel/PanelPlace.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <type_traits>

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
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };

    DWORD processId_;
    std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser> process_;
};

} // namespace panel

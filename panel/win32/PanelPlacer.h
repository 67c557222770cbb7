#pragma once

#include "panel/CommandLine.h"
#include "panel/win32/ProgramWindow.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace panel {

// Shows the panel's window, placed by PanelPlace's rule: beside the window of
// the process it is told (Form1) once that shows, and again whenever the
// panel grows or is restored so that it would reach off the screen or over
// Form1; beside a minimised Form1's restored place, and then minimised
// itself. Else where it is told, or where the system puts it. Form1 is
// looked for on a timer of the panel's window, which the panel's message loop
// serves.
class PanelPlacer {
public:
    // Shows the panel's window with the show command given (SW_SHOWNOACTIVATE
    // or SW_SHOWMINNOACTIVE).
    using Show = std::function<void(int showCommand)>;

    // at: where the window goes, in screen pixels; besideProcess: the process
    // whose window it stands beside (at, if given, is where it goes when that
    // window does not show).
    PanelPlacer(HWND panel, std::optional<CommandLine::Place> at,
                std::optional<std::uint32_t> besideProcess, Show show);
    ~PanelPlacer();
    PanelPlacer(const PanelPlacer&) = delete;
    PanelPlacer& operator=(const PanelPlacer&) = delete;

    // At once, or once Form1 shows, its process ends or Form1WaitMs pass.
    void show();
    // To be told whenever the panel's size or state changes: fitted anew,
    // minimised, restored.
    void resized();

private:
    static void CALLBACK onLook(HWND window, UINT message, UINT_PTR id, DWORD time);
    void look();
    void startLooking();
    void stopLooking();
    void showAt();
    void placeBeside(std::span<const ScreenRect> areas, const ScreenRect& form1);

    HWND panel_;
    std::optional<CommandLine::Place> at_;
    std::optional<ProgramWindow> form1_;
    Show show_;
    ULONGLONG lookedSince_ = 0;
    ULONGLONG settledBy_ = 0; // looks go on until then after a restore
    bool looking_ = false;
    bool shown_ = false;
    bool beside_ = false; // placed beside Form1 once
    bool minimised_ = false;
    bool placing_ = false;
};

} // namespace panel

// ledblinker-sim.exe: the simulator folder's ledblinker.exe on a trace, with
// the device panel beside Form1 on the same trace, from one Start-menu entry.
// It shows no window of its own but a message box when it cannot start them.

#include "launcher/win32/ChildJob.h"
#include "launcher/win32/LaunchError.h"
#include "launcher/win32/LaunchTrace.h"
#include "launcher/win32/SystemPaths.h"

#include <windows.h>

#include <optional>
#include <string>

namespace {

constexpr wchar_t Title[] = L"ledblinker (simulated device)";

void report(const LaunchError& error) {
    MessageBoxW(nullptr, error.text().c_str(), Title, MB_OK | MB_ICONERROR);
}

// A path as one argument: Windows paths hold no quote, and a file's path
// ends with no backslash that would escape the closing one.
std::wstring quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// The panel finds Form1 by ledblinker's process and places itself beside it.
std::wstring panelCommandLine(const std::wstring& panel, DWORD blinker, const std::wstring& trace) {
    return quoted(panel) + L" --beside " + std::to_wstring(blinker) + L" -- " + quoted(trace);
}

int launch() {
    const std::wstring folder = paths::programFolder();
    const LaunchTrace trace;
    ChildJob job;

    // ledblinker is shown as the launcher was asked to show (a shortcut may
    // say minimised).
    STARTUPINFOW own{};
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    const WORD show = (own.dwFlags & STARTF_USESHOWWINDOW) ? own.wShowWindow : SW_SHOWNORMAL;
    const std::wstring program = folder + L"\\ledblinker.exe";
    const Child blinker = job.start(program, quoted(program), show);
    // The launcher, started by the user, may bring a window to the front, and
    // shows none: Form1 gets that right, so that it comes up in front.
    AllowSetForegroundWindow(blinker.id);

    // The panel, when it is here, goes beside Form1 without taking the focus,
    // minimised with it.
    std::optional<Child> panel;
    const std::wstring panelProgram = folder + L"\\device-panel.exe";
    if (paths::fileExists(panelProgram)) {
        const bool minimised = show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE ||
                               show == SW_MINIMIZE || show == SW_FORCEMINIMIZE;
        try {
            panel =
                job.start(panelProgram, panelCommandLine(panelProgram, blinker.id, trace.path()),
                          minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
        } catch (const LaunchError& error) {
            // The program runs on without it.
            report(error);
        }
    }

    WaitForSingleObject(blinker.process.get(), INFINITE);
    // The panel only reads the trace: nothing of it is lost when it is ended.
    if (panel) {
        ChildJob::end(*panel);
    }
    DWORD status = 0;
    GetExitCodeProcess(blinker.process.get(), &status);
    return static_cast<int>(status);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        return launch();
    } catch (const LaunchError& error) {
        report(error);
        return 1;
    }
}

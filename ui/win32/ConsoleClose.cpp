/*
 * Carries console events from the system's handler thread to the window's thread by posting
 * WM_CLOSE. The window handle passes through one process-wide atomic, so only one ConsoleClose can
 * be in use at a time.
 */
#include "ui/win32/ConsoleClose.h"

#include "ui/win32/RunTimeErrorReport.h"

#include <atomic>

namespace {

std::atomic<HWND> closedWindow{nullptr};

// Longer than the system waits before it ends the process anyway.
constexpr DWORD CloseWaitMs = 20'000;
constexpr DWORD PollMs = 10;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    // A box would wait for somebody at the window, who may not be there.
    reportUnattended();
    const HWND window = closedWindow.load();
    if (window && PostMessageW(window, WM_CLOSE, 0, 0) && event == CTRL_CLOSE_EVENT) {
        // IsWindow turns false once the window is destroyed; failing that, the wait ends after
        // 20000 / 10 = 2000 sleeps.
        for (DWORD waited = 0; IsWindow(window) && waited < CloseWaitMs; waited += PollMs) {
            Sleep(PollMs);
        }
    }
    // TRUE, even with no window to close, keeps the default handler from ending the process.
    return TRUE;
}

bool isValid(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

ConsoleClose::ConsoleClose(HWND window) {
    // Stored before the handler is registered, so an event that arrives at once finds the window.
    closedWindow.store(window);
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

ConsoleClose::~ConsoleClose() {
    SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
    closedWindow.store(nullptr);
}

void ConsoleClose::attachToParentConsole() {
    // Read before attaching, since AttachConsole may replace the standard handles; a valid
    // redirection is put back afterwards.
    const HANDLE inherited = GetStdHandle(STD_ERROR_HANDLE);
    const bool redirected = isValid(inherited);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (redirected) {
        SetStdHandle(STD_ERROR_HANDLE, inherited);
        return;
    }
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_ERROR_HANDLE, console);
    }
}

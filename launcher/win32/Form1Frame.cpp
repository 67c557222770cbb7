/*
 * Polls for another process's window: each round EnumWindows passes top-level windows to
 * checkWindow until one matches, with Search carrying the process id in and the match out.
 */
#include "launcher/win32/Form1Frame.h"

#include <cwchar>
#include <iterator>

namespace {

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK checkWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Room for seven characters and the null: a longer class name is cut, but still cannot equal
    // Form1.
    wchar_t className[8];
    if (owner == search.processId && IsWindowVisible(window) &&
        GetClassNameW(window, className, std::size(className)) &&
        std::wcscmp(className, L"Form1") == 0) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// How often to look for the window: well under what a user notices.
constexpr DWORD PollMs = 20;

} // namespace

std::optional<RECT> waitForForm1Frame(HANDLE process, DWORD processId, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        Search search{processId, nullptr};
        EnumWindows(checkWindow, reinterpret_cast<LPARAM>(&search));
        RECT frame;
        if (search.found && GetWindowRect(search.found, &frame)) {
            return frame;
        }
        // Checked after the look, so a timeout of 0 still gets one. The wait is both the pause and
        // the test for the process's end.
        if (GetTickCount64() >= deadline || WaitForSingleObject(process, PollMs) != WAIT_TIMEOUT) {
            return std::nullopt;
        }
    }
}

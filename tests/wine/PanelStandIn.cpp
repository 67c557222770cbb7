// Stands in for device-panel.exe beside the Windows launcher in its tests,
// until the Windows device panel is built: a product not yet there, not a
// copy of one. It writes how it was started to device-panel.started beside
// itself, a line each in UTF-8: its command line, the show state it was
// given, and Form1's frame as this system gives it to any program (left, top,
// right, bottom); then it waits until it is ended.

#include "win32/WideText.h"

#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\device-panel.started";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const std::wstring show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_wstring(startup.wShowWindow) : L"none";
    RECT frame{};
    HWND form1 = FindWindowW(L"Form1", nullptr);
    const std::wstring form1Frame =
        form1 && GetWindowRect(form1, &frame)
            ? std::to_wstring(frame.left) + L"," + std::to_wstring(frame.top) + L"," +
                  std::to_wstring(frame.right) + L"," + std::to_wstring(frame.bottom)
            : L"none";
    const std::string record =
        win32::narrow(std::wstring(GetCommandLineW()) + L"\n" + show + L"\n" + form1Frame + L"\n");

    // Written whole under another name first, so that the test never reads
    // half of it.
    const std::wstring partial = path + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || !MoveFileW(partial.c_str(), path.c_str())) {
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}

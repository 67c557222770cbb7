#include "win32/Say.h"

#include "win32/WideText.h"

#include <string>

#include <windows.h>

namespace win32 {

void say(std::string_view utf8, bool error, const wchar_t* title) {
    const HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (given && given != INVALID_HANDLE_VALUE && !GetConsoleMode(given, &mode)) {
        WriteFile(given, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        return;
    }
    const std::wstring text = widen(utf8);
    if (given && given != INVALID_HANDLE_VALUE) {
        WriteConsoleW(given, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(console);
            return;
        }
    }
    MessageBoxW(nullptr, text.c_str(), title,
                MB_OK | static_cast<UINT>(error ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace win32

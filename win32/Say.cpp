#include "win32/Say.h"

#include "win32/Handle.h"
#include "win32/WideText.h"

#include <string>

#include <windows.h>

namespace win32 {

bool writeTo(HANDLE stream, std::string_view utf8) {
    if (!stream || stream == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(stream, &mode)) {
        const std::wstring text = widen(utf8);
        WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        WriteFile(stream, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
    return true;
}

void say(std::string_view utf8, bool error, const wchar_t* title) {
    if (writeTo(GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), utf8)) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE opened = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            const Handle console(opened);
            writeTo(console.get(), utf8);
            return;
        }
    }
    MessageBoxW(nullptr, widen(utf8).c_str(), title,
                MB_OK | static_cast<UINT>(error ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace win32

#include "launcher/win32/LaunchError.h"

#include <windows.h>

LaunchError LaunchError::fromLastError(const std::wstring& what) {
    const DWORD code = GetLastError();
    wchar_t* words = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::wstring reason = length ? std::wstring(words, length) : L"error " + std::to_wstring(code);
    LocalFree(words);
    // The system's text ends with a line end, which a message box would show.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) {
        reason.pop_back();
    }
    return LaunchError(what + L": " + reason);
}

#include "launcher/win32/SystemPaths.h"

#include "launcher/win32/LaunchError.h"

#include <windows.h>

namespace paths {

namespace {

// A text the system writes into a buffer: each call returns the length it
// wrote, or the size it needs when the buffer is too small, or 0 on failure.
template <typename Call> std::wstring systemText(const wchar_t* what, Call call) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) {
            throw LaunchError::fromLastError(what);
        }
        // A text that fits is counted without its null, so the length is below the size. For a
        // path of 300 characters the first call, with 260, returns 301; the buffer grows to 302
        // and the next call returns 300.
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length + 1);
    }
}

} // namespace

std::wstring programFolder() {
    // GetModuleFileNameW truncates to the buffer and returns its size.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw LaunchError::fromLastError(L"GetModuleFileNameW");
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // The size needed is not known here, so the buffer doubles: 260, 520, 1040.
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring temporaryFolder() {
    return systemText(L"GetTempPathW",
                      [](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
}

std::wstring fullPath(const std::wstring& name) {
    return systemText((L"GetFullPathNameW " + name).c_str(), [&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(name.c_str(), size, buffer, nullptr);
    });
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace paths

#include "device/DynamicLibrary.h"

#include "device/DeviceLibraryError.h"

#include <windows.h>

#include <string>

namespace device {

namespace {

std::wstring widen(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1) {
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    }
    return wide;
}

// The system's own words for the last error, as UTF-8.
std::string systemReason() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string reason;
    if (length > 0 && buffer) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr,
                                             0, nullptr, nullptr);
        reason.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), reason.data(), size,
                            nullptr, nullptr);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                                   reason.back() == ' ' || reason.back() == '.')) {
            reason.pop_back();
        }
    }
    LocalFree(buffer);
    return reason + " (error " + std::to_string(code) + ")";
}

} // namespace

// The safe default search: the application's folder, folders added with
// AddDllDirectory and System32, never the current directory.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    HMODULE handle =
        LoadLibraryExW(widen(fileName).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!handle) {
        throw DeviceLibraryError("cannot load device library " + std::string(fileName) + ": " +
                                 systemReason());
    }
    return {reinterpret_cast<void*>(handle), fileName};
}

void* DynamicLibrary::symbol(const char* name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!address) {
        throw DeviceLibraryError("entry point " + std::string(name) +
                                 " not found in device library " + fileName_ + ": " +
                                 systemReason());
    }
    return reinterpret_cast<void*>(address);
}

} // namespace device

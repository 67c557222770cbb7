#include "device/DynamicLibrary.h"

#include "device/DeviceLibraryError.h"
#include "device/DllSearchWindows.h"
#include "win32/SystemError.h"
#include "win32/WideText.h"

#include <windows.h>

#include <cctype>
#include <string>
#include <string_view>

namespace device {

namespace {

using win32::narrow;
using win32::widen;

// A system message's inserts (%1 to %99, each with an optional !format!)
// all filled with subject: FormatMessage is never given arguments, since a
// message may name more inserts than any caller knows of, but the loader's
// messages name the file they are about.
std::string filled(std::string_view message, std::string_view subject) {
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto isDigit = [&message](std::size_t at) {
            return at < message.size() && std::isdigit(static_cast<unsigned char>(message[at]));
        };
        if (message[i] != '%' || !isDigit(i + 1) || message[i + 1] == '0') {
            text += message[i];
            continue;
        }
        i += isDigit(i + 2) ? 2U : 1U;
        if (i + 1 < message.size() && message[i + 1] == '!') {
            const std::size_t end = message.find('!', i + 2);
            i = end == std::string_view::npos ? i : end;
        }
        text += subject;
    }
    return text;
}

// The system's own words for an error, as UTF-8, with its inserts filled.
std::string systemReason(DWORD code, std::string_view subject) {
    const std::string reason = win32::systemMessage(code);
    return filled(reason, subject) + " (error " + std::to_string(code) + ")";
}

} // namespace

// The safe default search: the application's folder, folders added with
// AddDllDirectory and System32, never the current directory. The error names
// every file found there up to the one the loader stopped at, with what its
// header says, since the loader's own words name none.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    const std::wstring wideName = widen(fileName);
    HMODULE handle = LoadLibraryExW(wideName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!handle) {
        const DWORD code = GetLastError();
        std::string message = "cannot load device library " + std::string(fileName) + ": " +
                              systemReason(code, fileName);
        for (const dllsearch::FoundFile& file : dllsearch::foundFiles(wideName)) {
            message += "; found " + narrow(file.path.native()) +
                       (file.defect.empty() ? "" : ", " + file.defect);
        }
        throw DeviceLibraryError(message);
    }
    return {reinterpret_cast<void*>(handle), narrow(dllsearch::modulePath(handle).native())};
}

void* DynamicLibrary::symbol(const char* name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!address) {
        throw DeviceLibraryError("entry point " + std::string(name) +
                                 " not found in device library " + fileName_ + ": " +
                                 systemReason(GetLastError(), name));
    }
    return reinterpret_cast<void*>(address);
}

} // namespace device

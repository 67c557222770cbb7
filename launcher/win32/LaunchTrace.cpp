#include "launcher/win32/LaunchTrace.h"

#include "launcher/win32/LaunchError.h"
#include "launcher/win32/SystemPaths.h"
#include "win32/Environment.h"

#include <windows.h>

namespace {

constexpr wchar_t TraceVariable[] = L"RAKJOV_SIM_TRACE";

// ledblinker-<process id>.trace, or -2, -3, ... after it while a file of that
// name is left from another run. Made here, empty, so that the name is ours
// and the panel finds the file at once.
std::wstring newTemporaryTrace() {
    const std::wstring stem =
        paths::temporaryFolder() + L"ledblinker-" + std::to_wstring(GetCurrentProcessId());
    for (int n = 1;; ++n) {
        const std::wstring path = stem + (n > 1 ? L"-" + std::to_wstring(n) : L"") + L".trace";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || n == 100) {
            throw LaunchError::fromLastError(L"Cannot make the trace file " + path);
        }
    }
}

} // namespace

LaunchTrace::LaunchTrace() {
    const auto named = win32::environmentVariable(TraceVariable);
    if (named && !named->empty()) {
        path_ = paths::fullPath(*named);
    } else {
        path_ = newTemporaryTrace();
        own_ = true;
    }
    // The programs started from here inherit it.
    if (!SetEnvironmentVariableW(TraceVariable, path_.c_str())) {
        throw LaunchError::fromLastError(L"SetEnvironmentVariableW");
    }
}

LaunchTrace::~LaunchTrace() {
    if (own_) {
        DeleteFileW(path_.c_str());
    }
}

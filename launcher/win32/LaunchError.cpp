#include "launcher/win32/LaunchError.h"

#include "win32/SystemError.h"
#include "win32/WideText.h"

#include <windows.h>

LaunchError LaunchError::fromLastError(const std::wstring& what) {
    const DWORD code = GetLastError();
    const std::wstring reason = win32::widen(win32::systemMessage(code));
    return LaunchError(what + L": " +
                       (reason.empty() ? L"error " + std::to_wstring(code) : reason));
}

#pragma once

#include <windows.h>

#include <system_error>

namespace win32 {

// The house way to fail on a refused system call: the call's name, and the
// system's code and words for it.
[[noreturn]] inline void throwLastError(const char* what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

} // namespace win32

#pragma once

#include <windows.h>

#include <string>
#include <system_error>

namespace win32 {

// The system's own message for one of its error codes, as UTF-8, without the
// line end and full stop that FormatMessage gives them; empty when the system
// has none.
std::string systemMessage(DWORD code);

// The house way to fail on a refused system call: the call's name, and the
// system's code and message for it.
std::system_error lastError(const char* what);
[[noreturn]] void throwLastError(const char* what);

} // namespace win32

#pragma once

#include <optional>
#include <string>

namespace win32 {

// The variable's value in the process's own environment; nothing when it is
// not set. Read from the system, not the C run-time's copy, which may have
// been made from the ANSI one.
std::optional<std::wstring> environmentVariable(const wchar_t* name);

} // namespace win32

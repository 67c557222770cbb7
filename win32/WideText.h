#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The programs' UTF-8 and the system's UTF-16. A byte that is not UTF-8
// becomes U+FFFD, as does a lone surrogate the other way.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

} // namespace win32

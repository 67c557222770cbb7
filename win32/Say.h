#pragma once

#include <string_view>

namespace win32 {

// Says text where the one who started the program reads: on its standard
// output (or standard error, for an error) when it gave one (a pipe, a file),
// else on the console it was started from, else in a message box with this
// title. A program of the window subsystem has no console of its own.
void say(std::wstring_view text, bool error, const wchar_t* title);

} // namespace win32

#pragma once

#include <string_view>

namespace win32 {

// Says text, in UTF-8, where the one who started the program reads: on its
// standard output (or standard error, for an error) when it gave one (a pipe,
// a file), else on the console it was started from, else in a message box
// with this title. A program of the window subsystem has no console of its
// own.
void say(std::string_view utf8, bool error, const wchar_t* title);

} // namespace win32

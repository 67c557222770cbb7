#pragma once

#include <windows.h>

#include <string_view>

namespace win32 {

// Writes text, in UTF-8, to a standard stream: a console takes it as
// characters, a file or a pipe gets the bytes. False when the stream is none.
bool writeTo(HANDLE stream, std::string_view utf8);

// Says text, in UTF-8, where the one who started the program reads: on its
// standard output (or standard error, for an error) when it gave one (a pipe,
// a file), else on the console it was started from, else in a message box
// with this title. A program of the window subsystem has no console of its
// own.
void say(std::string_view utf8, bool error, const wchar_t* title);

} // namespace win32

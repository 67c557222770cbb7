#pragma once

#include <windows.h>

#include <exception>
#include <string>

// The run-time error report, where everything a handler throws ends: the line
// "ledblinker: run-time error: <message>" on standard error where the program
// has one (a console, or a redirected stream), then a modal error box with
// the message, owned by owner (may be null), which Return, Escape or its
// button dismiss. Returns the program's exit status, 1.
int reportRunTimeError(HWND owner, const std::exception_ptr& error);

// What the report says of an error: its what(), or "unknown error".
std::string runTimeErrorMessage(const std::exception_ptr& error);

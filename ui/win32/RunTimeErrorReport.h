#pragma once

#include <windows.h>

#include <exception>
#include <string>

// The run-time error report, where everything a handler throws ends: the line
// "ledblinker: run-time error: <message>" on standard error where the program
// has one (a console, or a redirected stream), then a modal error box with
// the message, owned by owner (may be null), which Return, Escape or its
// button dismiss. Returns the program's exit status, 1. Unattended, the line
// alone is written and it returns at once.
int reportRunTimeError(HWND owner, const std::exception_ptr& error);

// From now on nobody may be there to dismiss a box: the close was asked for
// from the console (Ctrl-C, Ctrl-Break, the console closed). Any thread.
void reportUnattended();

// What the report says of an error: its what(), or "unknown error".
std::string runTimeErrorMessage(const std::exception_ptr& error);

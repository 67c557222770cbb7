#pragma once

#include <windows.h>

#include <optional>

// The frame rectangle of the process's window of class "Form1", in screen
// pixels, once the window shows; nothing when the process ends first or the
// window does not show within timeoutMs.
std::optional<RECT> waitForForm1Frame(HANDLE process, DWORD processId, DWORD timeoutMs);

#pragma once

#include <windows.h>

// The window's DPI and what follows from it. The DPI calls that Windows 10
// 1607 added are looked up at run time, so that the panel still starts on
// older systems, which get the system's DPI instead.
namespace panel::dpi {

// The DPI of the monitor the window is on, or the system's.
unsigned ofWindow(HWND window);

// The outer size of a window of this style whose client area has the size
// given, with the frame drawn at dpi.
SIZE frameSize(SIZE client, DWORD style, DWORD exStyle, unsigned dpi);

// The system's message font at dpi, of the weight given, italic or not, and
// scaled by percent; the caller deletes it. Null if the system gives none.
HFONT messageFont(unsigned dpi, LONG weight, bool italic, int percent);

} // namespace panel::dpi

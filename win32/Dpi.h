#pragma once

#include <windows.h>

// The monitor's DPI, and the few DPI calls of the system that Windows 10 1607
// added: looked up at run time, so that the windows still start on older
// systems, which get the system DPI instead.
namespace win32::dpi {

// The DPI of the monitor the window is on, or the system's.
unsigned ofWindow(HWND window);
unsigned ofSystem();

// The outer size of a window of this style whose client area has the size
// given, with the frame drawn at dpi.
SIZE frameSize(SIZE client, DWORD style, DWORD exStyle, unsigned dpi);

// The system's message font at dpi, which the caller deletes; null if the
// system gives none.
HFONT messageFont(unsigned dpi);
// The same of the weight given, italic or not, and scaled by percent.
HFONT messageFont(unsigned dpi, LONG weight, bool italic, int percent);

} // namespace win32::dpi

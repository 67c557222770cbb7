#pragma once

#include "ui/Form1Geometry.h"

#include <windows.h>

// Twips to pixels at a monitor's DPI, and the few DPI calls of the system
// that Windows 10 1607 added: looked up at run time, so that the program still
// starts on older systems, which get the system DPI instead.
namespace win32 {

// Each value on its own, rounded to the nearest pixel, halves up: MulDiv's
// rule for these positive values. At 96 DPI a pixel is exactly 15 twips.
constexpr int twipsToPixels(int twips, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(twips) * dpi + ui::TwipsPerInch / 2) /
                            ui::TwipsPerInch);
}

struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};

constexpr PixelRect twipsToPixels(const ui::TwipsRect& twips, unsigned dpi) {
    return {twipsToPixels(twips.x, dpi), twipsToPixels(twips.y, dpi),
            twipsToPixels(twips.width, dpi), twipsToPixels(twips.height, dpi)};
}

// The DPI of the monitor the window is on, or the system's.
unsigned windowDpi(HWND window);
unsigned systemDpi();

// The outer size of a window of this style whose client area has the size
// given, with the frame drawn at dpi.
SIZE frameSize(SIZE client, DWORD style, DWORD exStyle, unsigned dpi);

// The system's message font at dpi, which the caller deletes; null if the
// system gives none.
HFONT createMessageFont(unsigned dpi);

} // namespace win32

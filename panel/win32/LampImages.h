#pragma once

#include "panel/win32/OffscreenBitmap.h"
#include "panel/win32/PanelColours.h"

#include <windows.h>

namespace panel {

// An LED's lamp, dark and lit, drawn once at the window's DPI on the card's
// colour and copied by every paint from then on: a lamp's four discs cost
// more to draw than the rest of a tick's paint. A bezel round a disc of the
// lamp's colour, and a glow round a lit one: the middle is exactly the lamp's
// colour.
class LampImages final {
public:
    // Both drawn again, a square of size pixels. Throws std::system_error
    // when they cannot be kept.
    void draw(HWND window, int size, unsigned dpi, const PanelColours& colours);
    void copy(HDC dc, const RECT& lamp, bool lit) const;

private:
    void drawLamp(HDC dc, const RECT& lamp, bool lit, unsigned dpi,
                  const PanelColours& colours) const;

    OffscreenBitmap bitmap_; // dark at the left, lit at the right
    int size_ = 0;
};

} // namespace panel

/*
 * Draws a lamp's two looks side by side into one off-screen bitmap, from which paints then copy
 * the dark or the lit square. draw() has to succeed before copy() and again whenever the size, DPI
 * or colours change, as copy() takes its size and pixels from the last draw().
 */
#include "panel/win32/LampImages.h"

#include "panel/Presenter.h"
#include "win32/SystemError.h"

namespace panel {

namespace {

// Alpha runs from 0 (all under) to 255 (all over): 200 over 100 at 60 gives (200 * 60 + 100 * 195)
// / 255 = 123.
COLORREF mix(COLORREF over, COLORREF under, int alpha) {
    const auto channel = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
    return RGB(channel(GetRValue(over), GetRValue(under)),
               channel(GetGValue(over), GetGValue(under)),
               channel(GetBValue(over), GetBValue(under)));
}

void disc(HDC dc, double x, double y, double radius, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    const auto at = [](double v) { return static_cast<int>(v + 0.5); };
    // Ellipse leaves out the right and bottom edges of its box, hence the + 1: centre 12 and
    // radius 5 give 7 to 18.
    Ellipse(dc, at(x - radius), at(y - radius), at(x + radius) + 1, at(y + radius) + 1);
}

} // namespace

void LampImages::draw(HWND window, int size, unsigned dpi, const PanelColours& colours) {
    size_ = size;
    HDC screen = GetDC(window);
    HDC dc = bitmap_.fit(screen, {2 * size, size});
    // Given back before the check, so that the throw does not leak it.
    ReleaseDC(window, screen);
    if (!dc) {
        win32::throwLastError("CreateCompatibleBitmap");
    }
    drawLamp(dc, {0, 0, size, size}, false, dpi, colours);
    drawLamp(dc, {size, 0, 2 * size, size}, true, dpi, colours);
}

void LampImages::copy(HDC dc, const RECT& lamp, bool lit) const {
    BitBlt(dc, lamp.left, lamp.top, size_, size_, bitmap_.dc(), lit ? size_ : 0, 0, SRCCOPY);
}

void LampImages::drawLamp(HDC dc, const RECT& lamp, bool lit, unsigned dpi,
                          const PanelColours& colours) const {
    const COLORREF background = colours.card;
    SetDCBrushColor(dc, background);
    // The whole square is filled first, since a new bitmap's content is undefined.
    FillRect(dc, &lamp, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    const double scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    const double x = lamp.left + (lamp.right - lamp.left) / 2.0;
    const double y = lamp.top + (lamp.bottom - lamp.top) / 2.0;
    constexpr double Radius = Layout::LampRadius;
    constexpr double Bezel = Layout::BezelWidth;
    if (lit) {
        // The discs are opaque, so they go from the largest to the smallest, each leaving a ring
        // of the one before.
        disc(dc, x, y, (lamp.right - lamp.left) / 2.0 - 1, mix(colours.lit, background, 60));
        disc(dc, x, y, (Radius + Bezel + 2) * scale, mix(colours.lit, background, 110));
    }
    disc(dc, x, y, (Radius + Bezel) * scale, colours.bezel);
    disc(dc, x, y, Radius * scale, lit ? colours.lit : colours.dark);
}

} // namespace panel

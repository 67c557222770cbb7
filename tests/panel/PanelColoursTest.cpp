// Every text of the Windows panel against what it is drawn on, with the
// system's colours as this system gives them (wine's, under wine) and as
// Windows 10 and 11 give them by default: WCAG 2.1 AA asks 4.5:1.

#include "panel/win32/PanelColours.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

using panel::PanelColours;

namespace {

// The default colours of Windows 10 and 11 ("Control Panel\Colors"), of
// those the panel draws with.
COLORREF windowsDefault(int index) {
    switch (index) {
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNTEXT:
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    default:
        ADD_FAILURE() << "no default for colour " << index;
        return RGB(128, 128, 128);
    }
}

std::string name(COLORREF colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
    return text;
}

void expectReadable(const PanelColours& colours) {
    for (const PanelColours::Text& text : colours.texts()) {
        EXPECT_GE(panel::contrast(panel::colour(text.colour), panel::colour(text.background)),
                  panel::LeastContrast)
            << text.what << ": " << name(text.colour) << " on " << name(text.background);
    }
}

TEST(PanelColoursTest, EveryTextIsReadableInTheSystemsColours) {
    expectReadable(PanelColours::ofSystem());
}

TEST(PanelColoursTest, EveryTextIsReadableInWindowsDefaultColours) {
    expectReadable(PanelColours::of(windowsDefault));
}

} // namespace

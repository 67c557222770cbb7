#pragma once

#include "panel/Presenter.h"

#include <windows.h>

#include <array>
#include <vector>

namespace panel {

// The colours the Windows panel draws with: the system's where it draws as
// the system's own windows do (a dialog's face, a list's white), the
// presenter's where it sets its own. Painting takes every colour from here.
struct PanelColours {
    COLORREF face = 0;        // the window's background
    COLORREF faceText = 0;    // the rows' labels and values
    COLORREF placeholder = 0; // "No output line touched yet."
    COLORREF card = 0;        // a port's card
    COLORREF cardText = 0;    // its name, its lines' names and sink levels
    COLORREF cardFrame = 0;   // round a card and the progress bar
    COLORREF noSink = 0;      // "no sink"
    std::array<COLORREF, Presenter::StateColours.size()> states{}; // by DeviceState
    COLORREF badgeText = 0;
    COLORREF progress = 0;     // the part of the bar that is done
    COLORREF progressText = 0; // the bar's text where it is done; elsewhere faceText on face
    COLORREF lit = 0;
    COLORREF dark = 0;
    COLORREF bezel = 0;

    // From the system's colours, given by their COLOR_ index.
    static PanelColours of(COLORREF (*system)(int index));
    // As the system has them now.
    static PanelColours ofSystem();

    // Each text the panel draws, and what it stands on.
    struct Text {
        const char* what;
        COLORREF colour;
        COLORREF background;
    };
    std::vector<Text> texts() const;
};

constexpr COLORREF colorref(Colour colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

constexpr Colour colour(COLORREF colorref) {
    return {GetRValue(colorref), GetGValue(colorref), GetBValue(colorref)};
}

} // namespace panel

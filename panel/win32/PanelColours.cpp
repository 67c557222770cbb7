#include "panel/win32/PanelColours.h"

namespace panel {

namespace {

COLORREF systemColour(int index) {
    return GetSysColor(index);
}

} // namespace

PanelColours PanelColours::of(COLORREF (*system)(int index)) {
    PanelColours colours;
    colours.face = system(COLOR_BTNFACE);
    colours.faceText = system(COLOR_BTNTEXT);
    colours.placeholder =
        colorref(Presenter::dimmed(colour(colours.faceText), colour(colours.face)));
    colours.card = system(COLOR_WINDOW);
    colours.cardText = system(COLOR_WINDOWTEXT);
    colours.cardFrame = system(COLOR_BTNSHADOW);
    colours.noSink = colorref(Presenter::NoSinkColour);
    for (std::size_t state = 0; state < colours.states.size(); ++state) {
        colours.states[state] = colorref(Presenter::StateColours[state]);
    }
    colours.badgeText = colorref(Presenter::BadgeText);
    colours.progress = colorref(Presenter::ProgressColour);
    colours.progressText = colorref(Presenter::ProgressText);
    colours.lit = colorref(Presenter::LitColour);
    colours.dark = colorref(Presenter::DarkColour);
    colours.bezel = colorref(Presenter::BezelColour);
    return colours;
}

PanelColours PanelColours::ofSystem() {
    return of(systemColour);
}

std::vector<PanelColours::Text> PanelColours::texts() const {
    std::vector<Text> all{
        {"a row's label or value, the progress still to do", faceText, face},
        {"the placeholder of the lines", placeholder, face},
        {"a port's name, a line's name or sink level", cardText, card},
        {"no sink", noSink, card},
        {"the progress done", progressText, progress},
    };
    for (const COLORREF state : states) {
        all.push_back({"the device's state", badgeText, state});
    }
    return all;
}

} // namespace panel

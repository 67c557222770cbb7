#pragma once

#include "panel/DeviceModel.h"

#include <windows.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <string>

namespace panel {

// Where the Windows panel draws what it shows, in pixels at its DPI, from the
// presenter's sizes and the window's fonts: the cards of the ports that have
// a line shown, one under the other, each shown line's column in its card,
// the rule under them, and the rows with their labels. What is not shown has
// an empty rectangle.
class PanelLayout {
public:
    static constexpr std::size_t Lines = DeviceModel::LineCount;
    using Shown = std::bitset<Lines>;
    // The window's, which outlive every use of them here.
    struct Fonts {
        HFONT text = nullptr; // the rows and the placeholder
        HFONT bold = nullptr; // the ports' and the lines' names
        HFONT sink = nullptr;
        HFONT noSink = nullptr;
    };

    PanelLayout();

    // The sizes that follow from the fonts at dpi: a line's column is as wide
    // as its widest text may be, so that a new sink level moves nothing, and
    // the rows as wide as their widest texts and the trace's path, up to a
    // length.
    void measure(HDC dc, unsigned dpi, const Fonts& fonts, const std::wstring& trace);
    // Places the lines shown, by line index: the size of the client area
    // that holds it all.
    SIZE place(const Shown& shown);

    int scaled(int pixels) const;
    int lampSize() const { return lamp_; }
    RECT placeholderRect() const;
    RECT ruleRect() const;
    RECT cardRect(int port) const;
    RECT titleRect(int port) const;
    RECT lampRect(std::size_t line) const;
    RECT nameRect(std::size_t line) const;
    RECT sinkRect(std::size_t line) const;
    RECT labelRect(int row) const;
    // The value of a status row, right of its label.
    RECT rowRect(int row) const;
    // The device's state in the first row, round a text of its font.
    RECT badgeRect(HDC dc, const std::wstring& state) const;
    RECT progressRect() const;

private:
    RECT cellRect(std::size_t line) const;
    int cardHeight() const;
    int textWidth(HDC dc, HFONT font, const std::wstring& text) const;

    unsigned dpi_ = USER_DEFAULT_SCREEN_DPI;
    Fonts fonts_;
    int marginX_ = 0;
    int marginY_ = 0;
    int lamp_ = 0;
    int cellWidth_ = 0;
    int titleWidth_ = 0;
    int nameHeight_ = 0;
    int sinkHeight_ = 0;
    int textHeight_ = 0;
    int labelWidth_ = 0;
    int valueWidth_ = 0;
    int progressWidth_ = 0;
    std::array<int, DeviceModel::Ports> cardTop_{}; // -1 while hidden
    std::array<int, Lines> cellX_{};                // from the card's left, -1 while hidden
    int rulesTop_ = 0;
    SIZE client_{};
};

} // namespace panel

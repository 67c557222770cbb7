#pragma once

// Form1's geometry in twips, as the window was designed: what both front ends
// lay out and the tests check. 1440 twips make an inch, so at 96 DPI a pixel
// is 15 twips: a 312 x 213 client area, the button at 88, 48 sized 129 x 33.
namespace ui {

struct TwipsRect {
    int x;
    int y;
    int width;
    int height;
};

constexpr int TwipsPerInch = 1440;

constexpr int Form1ClientWidthTwips = 4680;
constexpr int Form1ClientHeightTwips = 3195;
constexpr TwipsRect Command1Twips{1320, 720, 1935, 495};

} // namespace ui

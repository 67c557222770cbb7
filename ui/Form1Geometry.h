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
// The DPI of a toolkit's device-independent pixel (Qt's), 15 twips each.
constexpr unsigned StandardDpi = 96;

constexpr int Form1ClientWidthTwips = 4680;
constexpr int Form1ClientHeightTwips = 3195;
constexpr TwipsRect Command1Twips{1320, 720, 1935, 495};

// Each value on its own, rounded to the nearest pixel, halves up: MulDiv's
// rule for these positive values. At 96 DPI a pixel is exactly 15 twips.
constexpr int twipsToPixels(int twips, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(twips) * dpi + TwipsPerInch / 2) /
                            TwipsPerInch);
}

struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};

constexpr PixelRect twipsToPixels(const TwipsRect& twips, unsigned dpi) {
    return {twipsToPixels(twips.x, dpi), twipsToPixels(twips.y, dpi),
            twipsToPixels(twips.width, dpi), twipsToPixels(twips.height, dpi)};
}

} // namespace ui

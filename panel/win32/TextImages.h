#pragma once

#include "panel/win32/OffscreenBitmap.h"

#include <windows.h>

#include <array>
#include <string>

namespace panel {

// Texts drawn once into bitmaps of their own and copied from then on: a row
// that changes with every call shows a few texts in turn (the last call with
// its line lit, then dark), and drawing a text costs more than all the rest
// of a tick's paint. The least used is drawn over when another is wanted.
class TextImages final {
public:
    // Every text is drawn anew from now on: the fonts or colours changed.
    void clear();
    // The text as DrawTextW draws it in the rectangle with these flags, on a
    // background of one colour.
    void paint(HDC dc, const RECT& rect, const std::wstring& text, HFONT font, COLORREF colour,
               COLORREF background, UINT flags);

private:
    struct Image {
        std::wstring text;
        HFONT font = nullptr;
        COLORREF colour = 0;
        COLORREF background = 0;
        UINT flags = 0;
        SIZE size{};
        unsigned used = 0; // 0 while it holds nothing
        OffscreenBitmap bitmap;
    };
    static constexpr std::size_t Kept = 6;

    std::array<Image, Kept> images_;
    unsigned uses_ = 0;
};

} // namespace panel

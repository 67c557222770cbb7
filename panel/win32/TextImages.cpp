/*
 * Keeps drawn texts as bitmaps and copies them to the target DC. A paint looks for an image that
 * matches in every property, draws one over the least recently used if none does, then copies it.
 * Each use stamps the image from a rising counter, and a stamp of 0 marks it empty.
 */
#include "panel/win32/TextImages.h"

#include <algorithm>

namespace panel {

void TextImages::clear() {
    for (Image& image : images_) {
        image.used = 0;
    }
}

void TextImages::paint(HDC dc, const RECT& rect, const std::wstring& text, HFONT font,
                       COLORREF colour, COLORREF background, UINT flags) {
    const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    if (size.cx <= 0 || size.cy <= 0) {
        return;
    }
    // Fonts are compared by handle, and Windows may give a new font the value of a deleted one, so
    // replacing fonts calls for clear().
    const auto same = [&](const Image& image) {
        return image.used != 0 && image.size.cx == size.cx && image.size.cy == size.cy &&
               image.font == font && image.colour == colour && image.background == background &&
               image.flags == flags && image.text == text;
    };
    auto image = std::find_if(images_.begin(), images_.end(), same);
    if (image == images_.end()) {
        // Empty images go first: of the stamps 4, 0 and 7, the 0 is taken.
        image = std::min_element(images_.begin(), images_.end(),
                                 [](const Image& a, const Image& b) { return a.used < b.used; });
        HDC drawn = image->bitmap.fit(dc, size);
        if (!drawn) { // no memory for it: drawn where it is shown
            RECT at = rect;
            SelectObject(dc, font);
            SetTextColor(dc, colour);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &at, flags);
            return;
        }
        RECT all{0, 0, size.cx, size.cy};
        // The fill covers whatever text the bitmap held before, and the transparent mode keeps it
        // visible around the letters.
        SetDCBrushColor(drawn, background);
        FillRect(drawn, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        SetBkMode(drawn, TRANSPARENT);
        SelectObject(drawn, font);
        SetTextColor(drawn, colour);
        DrawTextW(drawn, text.c_str(), static_cast<int>(text.size()), &all, flags);
        image->text = text;
        image->font = font;
        image->colour = colour;
        image->background = background;
        image->flags = flags;
        image->size = size;
    }
    image->used = ++uses_;
    BitBlt(dc, rect.left, rect.top, size.cx, size.cy, image->bitmap.dc(), 0, 0, SRCCOPY);
}

} // namespace panel

#pragma once

#include <windows.h>

namespace panel {

// A bitmap off the screen, compatible with it, and the memory DC that draws
// into it; kept from one paint to the next, so that a paint allocates nothing.
class OffscreenBitmap final {
public:
    OffscreenBitmap() = default;
    ~OffscreenBitmap();
    OffscreenBitmap(const OffscreenBitmap&) = delete;
    OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

    // The DC of a bitmap of this size, made anew (its content undefined)
    // when the size has changed. Null when it cannot be made.
    HDC fit(HDC screen, SIZE size);
    // Null until fit() has made one.
    HDC dc() const { return dc_; }

private:
    void release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    SIZE size_{};
};

} // namespace panel

#pragma once

#include <windows.h>

namespace panel {

// What the window shows, kept off the screen from one paint to the next: a
// paint redraws only what is invalid into it and copies that to the screen,
// so nothing flickers, and a tick allocates nothing.
class BackBuffer final {
public:
    BackBuffer() = default;
    ~BackBuffer();
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    // A memory DC of this size, compatible with the screen's; made anew (its
    // content undefined) when the size has changed. Null when it cannot be made.
    HDC fit(HDC screen, SIZE size);

private:
    void release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    SIZE size_{};
};

} // namespace panel

/*
 * Keeps one bitmap selected into one memory DC and hands that DC out until another size is asked
 * for; fit() builds the pair, release() takes it apart.
 */
#include "panel/win32/OffscreenBitmap.h"

namespace panel {

OffscreenBitmap::~OffscreenBitmap() {
    release();
}

HDC OffscreenBitmap::fit(HDC screen, SIZE size) {
    if (dc_ && size.cx == size_.cx && size.cy == size_.cy) {
        return dc_;
    }
    release();
    if (size.cx <= 0 || size.cy <= 0) {
        return nullptr;
    }
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = dc_ ? CreateCompatibleBitmap(screen, size.cx, size.cy) : nullptr;
    if (!bitmap_) {
        release();
        return nullptr;
    }
    old_ = SelectObject(dc_, bitmap_);
    size_ = size;
    return dc_;
}

void OffscreenBitmap::release() {
    if (dc_) {
        // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back in
        // before both are deleted.
        if (old_) {
            SelectObject(dc_, old_);
        }
        DeleteDC(dc_);
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
    }
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_ = nullptr;
    size_ = {};
}

} // namespace panel

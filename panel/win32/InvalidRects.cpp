/*
 * Lists a paint's invalid rectangles and tests a rectangle against them; meet() answers from the
 * last take(), so each paint calls that first.
 */
#include "panel/win32/InvalidRects.h"

#include <algorithm>

namespace panel {

void InvalidRects::take(HRGN region, const RECT& area) {
    rects_.clear();
    // Asked without a buffer, GetRegionData gives the size it needs; 0 means failure.
    const DWORD size = region ? GetRegionData(region, 0, nullptr) : 0;
    data_.resize(size);
    if (size != 0 &&
        GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data_.data())) == size) {
        const auto* data = reinterpret_cast<const RGNDATA*>(data_.data());
        const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
        rects_.assign(rects, rects + data->rdh.nCount);
    } else {
        rects_.push_back(area);
    }
}

bool InvalidRects::meet(const RECT& rect) const {
    return std::any_of(rects_.begin(), rects_.end(), [&rect](const RECT& invalid) {
        // Edges that only touch do not meet: a right edge of 10 misses a left edge of 10.
        return rect.left < invalid.right && invalid.left < rect.right &&
               rect.top < invalid.bottom && invalid.top < rect.bottom;
    });
}

} // namespace panel

#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace panel {

// The rectangles of a paint's region, so that what meets none of them is
// passed over at the cost of a comparison, not of a call to the system. Kept
// from one paint to the next, so that a paint allocates nothing.
class InvalidRects final {
public:
    // The region's rectangles, or area alone when the region is not known.
    void take(HRGN region, const RECT& area);
    bool meet(const RECT& rect) const;

private:
    std::vector<RECT> rects_;
    std::vector<std::byte> data_;
};

} // namespace panel

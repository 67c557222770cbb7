#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace win32 {

template <typename Object> struct GdiObjectDeleter {
    void operator()(Object object) const { DeleteObject(object); }
};

// A font, bitmap or region of GDI's, deleted when it goes: the caller takes
// it out of any DC it was selected into first.
template <typename Object>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Object>, GdiObjectDeleter<Object>>;
using Font = GdiObject<HFONT>;

} // namespace win32

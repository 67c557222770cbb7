#pragma once

#include <windows.h>

#include <memory>

namespace win32 {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// A kernel object's handle (a process, an event, a file), closed when it
// goes. A file's handle is INVALID_HANDLE_VALUE when CreateFileW fails: that
// value is never given to it.
using Handle = std::unique_ptr<void, HandleCloser>;

} // namespace win32

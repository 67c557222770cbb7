#include "startup/StandardStreams.h"

#include <array>

#include <windows.h>

namespace startup {

void openNullOnClosed() {
    constexpr std::array<DWORD, 3> Streams{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD stream : Streams) {
        const HANDLE handle = GetStdHandle(stream);
        if (!handle || handle == INVALID_HANDLE_VALUE) {
            continue;
        }
        // A value that names no open handle (the starter closed it, or never
        // passed it on) is left out: the next handle opened may get it.
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) {
            SetStdHandle(stream, nullptr);
        }
    }
}

} // namespace startup

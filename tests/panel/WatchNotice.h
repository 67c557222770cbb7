#pragma once

#include "panel/TraceFollower.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

// Whether the follower's watch has a change notice not taken yet, waiting up
// to ms for it; with no watch, after the wait.
inline bool watchHasNotice(const panel::TraceFollower& follower, int ms) {
#ifdef _WIN32
    if (follower.watchFd() == panel::NoWatch) {
        Sleep(static_cast<DWORD>(ms));
        return false;
    }
    return WaitForSingleObject(follower.watchFd(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
#else
    pollfd watch{follower.watchFd(), POLLIN, 0};
    return ::poll(&watch, 1, ms) == 1;
#endif
}

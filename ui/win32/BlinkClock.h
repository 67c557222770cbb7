#pragma once

#include "clock/BlinkClockState.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

// The blink clock in this thread's message loops: the rules of
// BlinkClockState, each tick handed to onTick on this thread. A thread of its
// own waits for the kernel timer and posts a message to a message-only
// window, so that the tick comes in whatever loop dispatches this thread's
// messages: the program's own, and the system's while a window is moved or
// sized, a menu is open or a box is up.
class BlinkClock : public BlinkClockState {
public:
    // Throws std::system_error when the window, the event or the thread
    // cannot be made.
    explicit BlinkClock(std::function<void()> onTick);
    ~BlinkClock();
    BlinkClock(const BlinkClock&) = delete;
    BlinkClock& operator=(const BlinkClock&) = delete;

private:
    struct WindowDestroyer {
        void operator()(HWND window) const { DestroyWindow(window); }
    };
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void relay() const;

    std::function<void()> onTick_;
    std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer> window_;
    std::unique_ptr<void, HandleCloser> stop_;
    std::thread relay_;
};

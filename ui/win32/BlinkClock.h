#pragma once

#include "clock/BlinkClockState.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

// The blink clock in this thread's message loops: the rules of
// BlinkClockState, each tick handed to onTick on this thread. The program's
// own loop waits for handle() itself and calls onTick's target when it
// signals, the quickest way. While that loop dispatches a message (Relaying),
// in which the system may run a loop of its own (moving or sizing a window, a
// menu, a box), a thread of the clock's waits for the timer instead and posts
// each tick to a message-only window of this thread, which any loop that
// dispatches this thread's messages hands on.
class BlinkClock : public BlinkClockState {
public:
    // Throws std::system_error when the window, the events or the thread
    // cannot be made.
    explicit BlinkClock(std::function<void()> onTick);
    ~BlinkClock();
    BlinkClock(const BlinkClock&) = delete;
    BlinkClock& operator=(const BlinkClock&) = delete;

    // For the message loop, around each message it dispatches.
    class Relaying {
    public:
        explicit Relaying(const BlinkClock& clock);
        ~Relaying();
        Relaying(const Relaying&) = delete;
        Relaying& operator=(const Relaying&) = delete;

    private:
        const BlinkClock& clock_;
    };

private:
    struct WindowDestroyer {
        void operator()(HWND window) const { DestroyWindow(window); }
    };
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    using Handle = std::unique_ptr<void, HandleCloser>;

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // A manual-reset event, set or not.
    static Handle createEvent(bool set);
    void relay() const;

    std::function<void()> onTick_;
    std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer> window_;
    Handle stop_;
    // Where the loop is, as a state rather than as pulses: a quick message
    // before the one that runs a loop of the system's would otherwise leave
    // its return to be taken for the next one's.
    Handle away_;
    Handle atTheLoop_;
    std::thread relay_;
};

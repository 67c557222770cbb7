#pragma once

#include "clock/BlinkClockState.h"
#include "win32/Handle.h"
#include "win32/WindowBase.h"

#include <windows.h>

#include <functional>
#include <thread>

// The blink clock in this thread's message loops: the rules of
// BlinkClockState, each tick handed to onTick on this thread. The program's
// own loop waits for handle() itself and calls onTick's target when it
// signals, the quickest way. While that loop dispatches a message (Relaying),
// in which the system may run a loop of its own (moving or sizing a window, a
// menu, a box), a thread of the clock's waits for the timer instead and posts
// each tick to a message-only window of this thread, which any loop that
// dispatches this thread's messages hands on. onTick throws nothing: the
// window keeps its handlers' failures itself.
class BlinkClock : public BlinkClockState, private win32::WindowBase {
public:
    // Throws std::system_error when the window, the events or the thread
    // cannot be made.
    explicit BlinkClock(std::function<void()> onTick);
    ~BlinkClock() override;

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
    using Handle = win32::Handle;

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A manual-reset event, set or not.
    static Handle createEvent(bool set);
    void relay() const;

    std::function<void()> onTick_;
    Handle stop_;
    // Where the loop is, as a state rather than as pulses: a quick message
    // before the one that runs a loop of the system's would otherwise leave
    // its return to be taken for the next one's.
    Handle away_;
    Handle atTheLoop_;
    std::thread relay_;
};

#pragma once

#include <chrono>
#include <optional>

#include <windows.h>

class Form1;

// The program's message loop: input and the blink clock's ticks, one at a
// time, on this thread. It waits for the clock's handle besides the message
// queue; while it dispatches a message, in which the system may run a loop of
// its own (a title-bar drag, a menu, a box), the clock relays its ticks as
// messages instead (BlinkClock::Relaying). It ends at WM_QUIT, the window's
// own or one that a device library posted inside a call, the window unloaded
// first in either case. Once a handler has failed, the loop ends with the
// run-time error report, owned by the window.
class MessageLoop {
public:
    explicit MessageLoop(Form1& form) : form_(form) {}

    // Runs until the program ends; its exit status.
    int run();
    // Runs until the program ends or the time is up; the exit status, or
    // nothing when the time ran out first.
    std::optional<int> runFor(std::chrono::milliseconds time);

private:
    std::optional<int> step(DWORD timeoutMs);
    std::optional<int> reportFailure();

    Form1& form_;
};

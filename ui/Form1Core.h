#pragma once

#include "blinker/LedBlinker.h"

namespace ui {

// What Form1 does, whichever toolkit draws it: the press starts the device and
// arms the timer, the tick blinks, the unload closes the device; after the
// unload nothing reaches the blinker. A device library may run the window's
// event loop inside one of its calls (a box of its own is up): while a call
// runs, a press is ignored, a tick is skipped, not kept for later, and a close
// waits until the call has returned, then unloads once. A tick comes on the
// grid or not at all: the grid points that passed during a call give none.
class Form1Core {
public:
    // What the core asks of the window that forwards its events.
    class Window {
    public:
        // Timer1's Interval to periodMs, then Enabled: the first tick comes one
        // full period later; armed again, the grid is laid afresh.
        virtual void armTimer(int periodMs) = 0;
        virtual void stopTimer() = 0;
        // A close that waited for a device call: the unload is done, the
        // window goes now.
        virtual void closeWindow() = 0;
        // A device call has returned: the timer's grid points that passed
        // while it ran give no tick, and what the window held off during the
        // call may go on.
        virtual void callReturned() = 0;

    protected:
        ~Window() = default;
    };

    explicit Form1Core(Window& window) : window_(window) {}

    void Command1_Click();
    void Timer1_Timer();
    // The window is asked to close: true when it may go now, the unload done
    // (now or before); false while a device call runs, when the unload follows
    // the call and ends with closeWindow().
    bool Form_Unload();
    // While this holds, the window stays and nothing reaches the device;
    // what the window cannot put off (the end of the session) it refuses.
    bool isInDeviceCall() const { return inCall_; }

private:
    void unload();
    void closeIfAsked();
    template <typename Call> void deviceCall(Call call);

    Window& window_;
    blinker::LedBlinker blinker_;
    bool inCall_ = false;
    bool closeAsked_ = false;
    bool unloaded_ = false;
};

} // namespace ui

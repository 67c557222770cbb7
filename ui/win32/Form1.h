#pragma once

#include "ui/Form1Core.h"
#include "ui/win32/BlinkClock.h"
#include "win32/GdiObject.h"
#include "win32/WindowBase.h"

#include <windows.h>

#include <exception>

// The program's only window: one button that starts the blinking, one timer
// that drives it, and the unload that closes the device. It handles these
// three events and no others, and hands each to Form1's behaviour; the message
// loop delivers the timer's ticks.
// Whatever a handler throws is kept here and goes no further: from then on no
// handler runs, and the message loop ends with the run-time error report.
class Form1 final : private win32::WindowBase, private ui::Form1Core::Window {
public:
    // Throws std::system_error when the window cannot be made.
    explicit Form1(HINSTANCE instance);
    ~Form1() override;

    // Null once the window is destroyed.
    using WindowBase::window;
    const BlinkClock& timer() const { return Timer1; }

    // For the message loop: the timer's handle, and what it calls when the
    // handle has signalled: the one place a tick enters the window.
    KernelTimerHandle timerHandle() const { return Timer1.handle(); }
    void timerSignalled();

    // For the message loop, however it ends: the unload, if it has not come
    // yet, and the window goes.
    void loopEnded();

    // The first error a handler threw; null while none has.
    using WindowBase::failure;

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT handleAfterFailure(UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    void layOut(unsigned dpi);
    void close();
    void blockTheEndOfTheSession();

    void armTimer(int periodMs) override;
    void stopTimer() override;
    void closeWindow() override;
    void callReturned() override;

    ui::Form1Core core_{*this};
    BlinkClock Timer1{[this] { timerSignalled(); }};
    win32::Font font_;
    HWND Command1 = nullptr;
    // A reason given to the system while a device call keeps the session
    // from ending.
    bool endOfSessionBlocked_ = false;
};

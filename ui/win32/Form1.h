#pragma once

#include "ui/Form1Core.h"
#include "ui/win32/BlinkClock.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <type_traits>

// The program's only window: one button that starts the blinking, one timer
// that drives it, and the unload that closes the device. It handles these
// three events and no others, and hands each to Form1's behaviour; the message
// loop delivers the timer's ticks.
// Whatever a handler throws is kept here and goes no further: from then on no
// handler runs, and the message loop ends with the run-time error report.
class Form1 final : private ui::Form1Core::Window {
public:
    // Throws std::system_error when the window cannot be made.
    explicit Form1(HINSTANCE instance);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Null once the window is destroyed.
    HWND window() const { return hwnd_; }
    const BlinkClock& timer() const { return Timer1; }

    // For the message loop: the timer's handle, and what it calls when the
    // handle has signalled: the one place a tick enters the window.
    KernelTimerHandle timerHandle() const { return Timer1.handle(); }
    void timerSignalled();

    // For the message loop, however it ends: the unload, if it has not come
    // yet, and the window goes.
    void loopEnded();

    // The first error a handler threw; null while none has.
    std::exception_ptr failure() const { return failure_; }

private:
    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleAfterFailure(UINT message, WPARAM wParam, LPARAM lParam);
    void keep(std::exception_ptr error);
    void layOut(unsigned dpi);
    void close();
    void blockTheEndOfTheSession();

    void armTimer(int periodMs) override;
    void stopTimer() override;
    void closeWindow() override;
    void callReturned() override;

    ui::Form1Core core_{*this};
    BlinkClock Timer1{[this] { timerSignalled(); }};
    Font font_;
    HWND hwnd_ = nullptr;
    HWND Command1 = nullptr;
    // A reason given to the system while a device call keeps the session
    // from ending.
    bool endOfSessionBlocked_ = false;
    std::exception_ptr failure_;
};

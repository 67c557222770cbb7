#pragma once

#include <windows.h>

// When the program was started from a console, Ctrl-C, Ctrl-Break and closing
// that console close the window as the user does: the handler, which the
// system runs on a thread of its own, posts WM_CLOSE to the window, and a
// run-time error from then on is reported on standard error alone. For the
// console's close it waits until the window is gone, since the system ends
// the process as soon as the handler returns.
class ConsoleClose {
public:
    explicit ConsoleClose(HWND window);
    ~ConsoleClose();
    ConsoleClose(const ConsoleClose&) = delete;
    ConsoleClose& operator=(const ConsoleClose&) = delete;

    // A program of the window subsystem gets no console of its own: this
    // joins the console of the one that started it, if any, for the console
    // events and for standard error. A redirected standard error is kept.
    static void attachToParentConsole();
};

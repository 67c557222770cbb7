// device-panel: the simulated device's LEDs, drawn from its trace file, on
// the system's own window API.

#include "panel/CommandLine.h"
#include "panel/win32/PanelPlacer.h"
#include "panel/win32/PanelWindow.h"
#include "startup/StandardStreams.h"
#include "win32/Arguments.h"
#include "win32/Say.h"
#include "win32/WideText.h"

#include <objbase.h>
#include <windows.h>

#include <exception>

namespace {

constexpr wchar_t Title[] = L"device-panel";

// Shown without taking the focus from the program beside it. On Windows
// SW_SHOWNOACTIVATE is all it takes. Wine (8) maps the window without telling
// the window manager so (no _NET_WM_USER_TIME of 0), openbox offers each new
// window the focus (WM_TAKE_FOCUS), and wine takes it for any window that does
// not refuse activation. So the panel refuses it (WS_EX_NOACTIVATE) until the
// pointer first comes over it, as it does before any click inside; meanwhile
// WS_EX_APPWINDOW keeps the taskbar button that Windows gives no window of that
// style. Under wine the window manager's title bar is not the panel's: a click
// there focuses it once the pointer has been inside.
void showWithoutFocus(HWND window, int show) {
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_NOACTIVATE | WS_EX_APPWINDOW);
    ShowWindow(window, show);
}

// A message of the mouse's for the window, the pointer over it: from then on
// it is activated as any window.
void acceptFocusOnPointer(HWND window, const MSG& message) {
    const bool mouse = (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) ||
                       (message.message >= WM_NCMOUSEMOVE && message.message <= WM_NCXBUTTONDBLCLK);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (mouse && message.hwnd == window && (style & WS_EX_NOACTIVATE)) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~WS_EX_NOACTIVATE);
        // Told to the system as the documentation asks of a changed style.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Messages, the trace's change notification, the rest of a long trace slice
// by slice while nothing else waits (a slice's lines are drawn before the next
// is read), and the file looked at again when that is due.
int run(panel::PanelWindow& panel) {
    bool more = panel.look();
    for (;;) {
        if (const std::exception_ptr failure = panel.failure()) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                MessageBoxW(panel.window(), win32::widen(error.what()).c_str(), Title,
                            MB_OK | MB_ICONERROR);
            } catch (...) {
                MessageBoxW(panel.window(), L"unknown error", Title, MB_OK | MB_ICONERROR);
            }
            return 1;
        }
        HANDLE watch = panel.watchHandle();
        const DWORD handles = watch ? 1 : 0;
        const DWORD wait = more ? 0 : static_cast<DWORD>(panel.lookAgainIn().count());
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(handles, &watch, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0 && handles == 1) {
            more = panel.wake();
        } else if (woken == WAIT_TIMEOUT && more) {
            more = panel.readOn();
        } else if (woken == WAIT_TIMEOUT) {
            more = panel.lookAgain();
        } else if (woken == WAIT_OBJECT_0 + handles) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    return static_cast<int>(message.wParam);
                }
                acceptFocusOnPointer(panel.window(), message);
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        } else {
            return 1;
        }
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    startup::openNullOnClosed();
    const panel::CommandLine line = panel::CommandLine::read(win32::arguments());
    if (line.action != panel::CommandLine::Action::Show) {
        win32::say(line.said, line.status() != 0, Title);
        return line.status();
    }
    // Screen readers reach the lamps through COM, which this thread serves.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        panel::PanelWindow panel(instance, line.trace);
        // Beside the program's window (by ledblinker-sim) or where it is told,
        // and without taking the focus from the program.
        panel::PanelPlacer placer(panel.window(), line.at, line.beside,
                                  [&panel](int show) { showWithoutFocus(panel.window(), show); });
        panel.onResized([&placer] { placer.resized(); });
        placer.show();
        const int status = run(panel);
        CoUninitialize();
        return status;
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, win32::widen(error.what()).c_str(), Title, MB_OK | MB_ICONERROR);
        return 1;
    }
}

#include "ui/win32/Form1.h"

#include "ui/Form1Geometry.h"
#include "win32/Dpi.h"
#include "win32/SystemError.h"

namespace {

constexpr DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD ExStyle = 0;
// Not IDOK or IDCANCEL, which the dialog keys send: Return and Escape do not
// press the button, Space does.
constexpr int Command1Id = 100;
// The icon's resource number in ledblinker.rc.
constexpr WORD IconId = 1;

SIZE frameSize(unsigned dpi) {
    const SIZE client{ui::twipsToPixels(ui::Form1ClientWidthTwips, dpi),
                      ui::twipsToPixels(ui::Form1ClientHeightTwips, dpi)};
    return win32::dpi::frameSize(client, Style, ExStyle, dpi);
}

} // namespace

// The frame is sized for the system's DPI, then again for the DPI of the
// monitor where the system placed the window, if that differs.
Form1::Form1(HINSTANCE instance) : WindowBase(Role::Main) {
    const unsigned dpi = win32::dpi::ofSystem();
    create(instance, {L"Form1", IconId, GetSysColorBrush(COLOR_BTNFACE)}, L"Form1", Style, ExStyle,
           frameSize(dpi));
    Command1 = CreateWindowExW(0, L"BUTTON", L"Click to start",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                               window(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(Command1Id)),
                               instance, nullptr);
    if (!Command1) {
        const std::system_error error = win32::lastError("CreateWindowExW");
        destroy();
        throw error;
    }
    const unsigned placedDpi = win32::dpi::ofWindow(window());
    if (placedDpi != dpi) {
        const SIZE placedFrame = frameSize(placedDpi);
        SetWindowPos(window(), nullptr, 0, 0, placedFrame.cx, placedFrame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    layOut(placedDpi);
    SetFocus(Command1);
}

Form1::~Form1() {
    destroy();
}

void Form1::windowGone() {
    Command1 = nullptr;
}

LRESULT Form1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == Command1Id && HIWORD(wParam) == BN_CLICKED) {
            core_.Command1_Click();
        }
        return 0;
    case WM_SETFOCUS:
        // The button is the only control that takes the focus.
        SetFocus(Command1);
        return 0;
    case WM_DPICHANGED: {
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window(), nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layOut(HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE:
        close();
        return 0;
    case WM_QUERYENDSESSION:
        // While a device call runs the window cannot go, so the session may
        // not end yet: the system is told why, until the call has returned.
        if (core_.isInDeviceCall()) {
            blockTheEndOfTheSession();
            return FALSE;
        }
        return TRUE;
    case WM_ENDSESSION:
        // The session ends once this returns: the device is closed first.
        // When it ends anyway inside a device call, nothing may be called
        // there: the close waits for the call, which the end of the session
        // may not let return.
        if (wParam) {
            close();
        }
        return 0;
    default:
        return defaultProcedure(message, wParam, lParam);
    }
}

// While the report is up, its box runs a message loop of its own, which would
// hand this window what was queued for it: a click, a close. None of it
// reaches the blinker; painting and the like go on.
LRESULT Form1::handleAfterFailure(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_CLOSE:
    case WM_ENDSESSION:
        return 0;
    default:
        return defaultProcedure(message, wParam, lParam);
    }
}

void Form1::timerSignalled() {
    guarded([this] {
        if (Timer1.expired()) {
            core_.Timer1_Timer();
        }
    });
}

// A quit that the window did not post (a device library's PostQuitMessage
// inside a call) ends the loop before the unload: it comes here, between
// calls, as the loop only ends there.
void Form1::loopEnded() {
    guarded([this] { close(); });
}

// The button and its font at dpi; the old font goes once the button has the
// new one.
void Form1::layOut(unsigned dpi) {
    const ui::PixelRect button = ui::twipsToPixels(ui::Command1Twips, dpi);
    SetWindowPos(Command1, nullptr, button.x, button.y, button.width, button.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    win32::Font font(win32::dpi::messageFont(dpi));
    SendMessageW(Command1, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
}

// The window goes with the unload, or once the device call that the unload
// waits for has returned.
void Form1::close() {
    if (core_.Form_Unload()) {
        destroy();
    }
}

void Form1::armTimer(int periodMs) {
    Timer1.setInterval(periodMs);
    Timer1.setEnabled(true);
}

void Form1::stopTimer() {
    Timer1.setEnabled(false);
}

// As every close comes: the unload it waited for is done, so the core lets
// the window go.
void Form1::closeWindow() {
    SendMessageW(window(), WM_CLOSE, 0, 0);
}

void Form1::callReturned() {
    Timer1.skipPassedPoints();
    if (endOfSessionBlocked_) {
        ShutdownBlockReasonDestroy(window());
        endOfSessionBlocked_ = false;
    }
}

// Shown by the system beside the program in its list of those that keep the
// session from ending (wine shows none).
void Form1::blockTheEndOfTheSession() {
    if (!endOfSessionBlocked_) {
        endOfSessionBlocked_ =
            ShutdownBlockReasonCreate(window(), L"The device library is busy. The device is closed "
                                                L"once the library's call has returned.") != FALSE;
    }
}

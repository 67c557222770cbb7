#include "ui/win32/MessageLoop.h"

#include "ui/win32/Form1.h"
#include "ui/win32/RunTimeErrorReport.h"
#include "win32/SystemError.h"

int MessageLoop::run() {
    for (;;) {
        if (const std::optional<int> status = step(INFINITE)) {
            return *status;
        }
    }
}

std::optional<int> MessageLoop::runFor(std::chrono::milliseconds time) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + time;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        if (const std::optional<int> status = step(static_cast<DWORD>(left.count()))) {
            return status;
        }
    }
}

// One message or one tick per step. When both are ready the timer comes
// first (the lowest index wins), so busy input cannot hold a tick back for
// more than one message. MWMO_INPUTAVAILABLE also wakes for input that an
// earlier peek saw but left in the queue.
std::optional<int> MessageLoop::step(DWORD timeoutMs) {
    if (const std::optional<int> status = reportFailure()) {
        return status;
    }
    const HANDLE timer = form_.timerHandle();
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(1, &timer, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_FAILED) {
        win32::throwLastError("MsgWaitForMultipleObjectsEx");
    }
    if (woken == WAIT_OBJECT_0) {
        form_.timerSignalled();
    } else if (woken == WAIT_OBJECT_0 + 1) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                form_.loopEnded();
                if (const std::optional<int> status = reportFailure()) {
                    return status;
                }
                return static_cast<int>(message.wParam);
            }
            const BlinkClock::Relaying relaying(form_.timer());
            // The dialog manager gives the button its keys: Space presses it.
            if (!form_.window() || !IsDialogMessageW(form_.window(), &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    return reportFailure();
}

// A failure is reported as soon as the loop sees it, also one from a handler
// that ran outside the loop (a message sent to the window from elsewhere).
std::optional<int> MessageLoop::reportFailure() {
    if (const std::exception_ptr failure = form_.failure()) {
        return reportRunTimeError(form_.window(), failure);
    }
    return std::nullopt;
}

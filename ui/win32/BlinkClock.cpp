#include "ui/win32/BlinkClock.h"

#include "ui/SystemError.h"

#include <utility>

namespace {

constexpr wchar_t ClassName[] = L"LedBlinkerClock";
// The one message the window takes: a grid point has passed.
constexpr UINT ExpiredMessage = WM_APP;

} // namespace

// The window belongs to this thread, so every loop of this thread that
// dispatches messages hands it the relay's posts.
BlinkClock::BlinkClock(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &BlinkClock::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        win32::throwLastError("RegisterClassExW");
    }
    window_.reset(CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                  nullptr));
    if (!window_) {
        win32::throwLastError("CreateWindowExW");
    }
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) {
        win32::throwLastError("CreateEventW");
    }
    relay_ = std::thread(&BlinkClock::relay, this);
}

BlinkClock::~BlinkClock() {
    SetEvent(stop_.get());
    relay_.join();
}

// A post that comes after the clock was switched off, or restarted, counts
// nothing: expired() reads the grid, not the posts.
LRESULT CALLBACK BlinkClock::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ExpiredMessage) {
        if (auto* clock = reinterpret_cast<BlinkClock*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            clock->onTick_();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The timer signals once for each arming and is armed again only when the
// tick is taken, so posts do not pile up while this thread is busy: it gets
// one tick, not a queue of them. The wake-up is all this thread does, at a
// priority above the windows' so that it comes when the timer fires.
void BlinkClock::relay() const {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    const HANDLE waited[] = {stop_.get(), handle()};
    while (WaitForMultipleObjects(2, waited, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        PostMessageW(window_.get(), ExpiredMessage, 0, 0);
    }
}

#include "ui/win32/BlinkClock.h"

#include "win32/SystemError.h"

#include <utility>

namespace {

constexpr wchar_t ClassName[] = L"LedBlinkerClock";
// The one message the window takes: the timer has signalled.
constexpr UINT SignalledMessage = WM_APP;

} // namespace

// The window belongs to this thread, so every loop of this thread that
// dispatches messages hands it the relay's posts.
BlinkClock::BlinkClock(std::function<void()> onTick)
    : WindowBase(Role::Helper), onTick_(std::move(onTick)), stop_(createEvent(false)),
      away_(createEvent(false)), atTheLoop_(createEvent(true)) {
    create(GetModuleHandleW(nullptr), {ClassName}, L"", 0, 0, {}, HWND_MESSAGE);
    relay_ = std::thread(&BlinkClock::relay, this);
}

BlinkClock::~BlinkClock() {
    SetEvent(stop_.get());
    relay_.join();
    destroy();
}

BlinkClock::Handle BlinkClock::createEvent(bool set) {
    Handle event(CreateEventW(nullptr, TRUE, set, nullptr));
    if (!event) {
        win32::throwLastError("CreateEventW");
    }
    return event;
}

BlinkClock::Relaying::Relaying(const BlinkClock& clock) : clock_(clock) {
    ResetEvent(clock_.atTheLoop_.get());
    SetEvent(clock_.away_.get());
}

BlinkClock::Relaying::~Relaying() {
    ResetEvent(clock_.away_.get());
    SetEvent(clock_.atTheLoop_.get());
}

// A post that comes after the clock was switched off, restarted, or already
// served by the loop counts nothing: the tick is read from the grid, not from
// the posts.
LRESULT BlinkClock::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SignalledMessage) {
        onTick_();
        return 0;
    }
    return defaultProcedure(message, wParam, lParam);
}

// While the loop is away, this thread takes the timer's signal; the loop's
// return comes first when both are there, leaving the signal to the loop.
// The timer signals once for each arming and is armed again only when the
// tick is taken, so posts do not pile up while the UI thread is busy: it gets
// one tick, not a queue of them. At a priority above the windows', so that
// the wake-up comes when the timer fires.
void BlinkClock::relay() const {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    const HANDLE atTheLoop[] = {stop_.get(), away_.get()};
    const HANDLE awayFromIt[] = {stop_.get(), atTheLoop_.get(), handle()};
    while (WaitForMultipleObjects(2, atTheLoop, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        DWORD woken;
        while ((woken = WaitForMultipleObjects(3, awayFromIt, FALSE, INFINITE)) ==
               WAIT_OBJECT_0 + 2) {
            PostMessageW(window(), SignalledMessage, 0, 0);
        }
        if (woken != WAIT_OBJECT_0 + 1) {
            return;
        }
    }
}

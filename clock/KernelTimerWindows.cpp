#include "clock/KernelTimer.h"

#include "win32/SystemError.h"

#include <windows.h>

#include <algorithm>

namespace {

using win32::throwLastError;

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on); mingw-w64 10
// does not define it yet.
constexpr DWORD HighResolutionFlag = 0x00000002;

// A relative due time is given in 100 ns units.
constexpr std::int64_t NsPerDueUnit = 100;

// Auto-reset: the wait that sees the timer signalled also resets it.
HANDLE createTimer(DWORD flags) {
    return CreateWaitableTimerExW(nullptr, nullptr, flags, TIMER_ALL_ACCESS);
}

// The performance counter in nanoseconds, split so that the product cannot
// overflow however long the machine has been up.
std::chrono::nanoseconds now() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t ticks = counter.QuadPart;
    return std::chrono::seconds(ticks / frequency) +
           std::chrono::nanoseconds((ticks % frequency) * 1'000'000'000 / frequency);
}

} // namespace

// Systems before Windows 10 1803 refuse the high-resolution flag; their normal
// timer wakes at the system timer tick instead.
KernelTimer::KernelTimer()
    : handle_(createTimer(HighResolutionFlag)), highResolution_(handle_ != nullptr) {
    if (!handle_) {
        handle_ = createTimer(0);
    }
    if (!handle_) {
        throwLastError("CreateWaitableTimerExW");
    }
}

KernelTimer::~KernelTimer() {
    CloseHandle(handle_);
}

void KernelTimer::start(std::chrono::nanoseconds period) {
    const std::chrono::nanoseconds origin = now();
    grid_.lay(origin, period);
    arm(origin + period);
}

// A signal that came before the stop is consumed: no expiry is left to read.
void KernelTimer::stop() {
    grid_.clear();
    CancelWaitableTimer(handle_);
    WaitForSingleObject(handle_, 0);
}

// The count comes from the clock, not from the signals (TimerGrid). Either
// way the timer is armed for the next grid point.
GridPoints KernelTimer::expirations() {
    if (!grid_.isLaid()) {
        return {};
    }
    const GridPoints found = grid_.look(now());
    arm(grid_.nextPoint());
    return found;
}

bool KernelTimer::wait(std::chrono::milliseconds timeout) const {
    return WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

const char* KernelTimer::kind() const {
    return highResolution_ ? "high-resolution waitable timer" : "waitable timer";
}

// A relative due time: a change of the wall clock moves no expiry.
void KernelTimer::arm(std::chrono::nanoseconds due) {
    const std::int64_t remaining = (due - now()).count();
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -std::max<std::int64_t>(1, (remaining + NsPerDueUnit - 1) / NsPerDueUnit);
    if (!SetWaitableTimer(handle_, &dueTime, 0, nullptr, nullptr, FALSE)) {
        throwLastError("SetWaitableTimer");
    }
}

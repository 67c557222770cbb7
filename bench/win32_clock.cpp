// The Windows clocks side by side in one window's message loop: the kernel
// timer (a waitable timer on a 200 ms grid) waited for by the loop itself
// through MsgWaitForMultipleObjectsEx, the least a tick can cost a window, and
// WM_TIMER from SetTimer at 200 ms, armed one after the other. Each tick's
// lateness after its point on its clock's grid goes to standard output, one
// line a tick:
//   kernel <k> <lateness_us> <points_skipped>
//   wm_timer <k> <lateness_us>
// The window closes itself once both clocks have given the ticks asked for.
//
// Usage: win32_clock [--ticks N]   (default 60 ticks)

#include "clock/KernelTimer.h"
#include "win32/WindowBase.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto Period = 200ms;
constexpr UINT_PTR TimerId = 1;

// The program's window at 96 DPI: 312 x 213 client pixels, one button; and
// both clocks.
class Run final : public win32::WindowBase {
public:
    explicit Run(HINSTANCE instance) : WindowBase(Role::Main) {
        RECT frame{0, 0, 312, 213};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        create(instance, {L"win32_clock", 0, GetSysColorBrush(COLOR_BTNFACE)}, L"win32_clock",
               WS_OVERLAPPEDWINDOW, 0, {frame.right - frame.left, frame.bottom - frame.top});
        CreateWindowExW(0, L"BUTTON", L"Click to start", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 88, 48,
                        129, 33, window(), nullptr, instance, nullptr);
    }
    ~Run() override { destroy(); }

    KernelTimer timer;
    // Each clock's grid, from a reading just before it was armed: the kernel
    // timer takes its origin first thing in start().
    Clock::time_point kernelOrigin;
    Clock::time_point wmTimerOrigin;
    long ticksWanted = 60;
    long kernelTicks = 0;
    long wmTimerTicks = 0;

    void kernelTick() {
        const std::uint64_t fresh = timer.expirations().passed;
        if (fresh == 0 || kernelTicks >= ticksWanted) {
            return;
        }
        kernelTicks += static_cast<long>(fresh);
        std::printf("kernel %ld %lld %llu\n", kernelTicks, latenessUs(kernelOrigin, kernelTicks),
                    static_cast<unsigned long long>(fresh - 1));
        std::fflush(stdout);
        closeWhenDone();
    }

private:
    static long long latenessUs(Clock::time_point origin, long point) {
        const auto due = origin + point * Period;
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - due).count();
    }

    void closeWhenDone() const {
        if (kernelTicks >= ticksWanted && wmTimerTicks >= ticksWanted) {
            PostMessageW(window(), WM_CLOSE, 0, 0);
        }
    }

    void wmTimerTick() {
        if (wmTimerTicks >= ticksWanted) {
            return;
        }
        ++wmTimerTicks;
        std::printf("wm_timer %ld %lld\n", wmTimerTicks, latenessUs(wmTimerOrigin, wmTimerTicks));
        std::fflush(stdout);
        closeWhenDone();
    }

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER) {
            wmTimerTick();
            return 0;
        }
        return defaultProcedure(message, wParam, lParam);
    }
};

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    long ticksWanted = 60;
    if (__argc == 3 && std::strcmp(__argv[1], "--ticks") == 0) {
        ticksWanted = std::strtol(__argv[2], nullptr, 10);
    } else if (__argc != 1) {
        std::fprintf(stderr, "usage: win32_clock [--ticks N]\n");
        return 2;
    }

    Run state(instance);
    state.ticksWanted = ticksWanted;
    ShowWindow(state.window(), show);
    state.kernelOrigin = Clock::now();
    state.timer.start(Period);
    state.wmTimerOrigin = Clock::now();
    SetTimer(state.window(), TimerId, static_cast<UINT>(Period.count()), nullptr);

    for (;;) {
        HANDLE handle = state.timer.handle();
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            state.kernelTick();
            continue;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

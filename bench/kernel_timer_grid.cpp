// How close the blink clock's kernel timer wakes to its grid points: a 200 ms
// grid as the blinker uses, 30 ticks, each wake-up's lateness after its point,
// taken as the event loop would see it. Prints the median and the worst case.

#include "clock/KernelTimer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto Period = 200ms;
constexpr std::uint64_t Ticks = 30;

double toMs(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
    KernelTimer timer;
    const auto before = Clock::now();
    timer.start(Period);
    const auto origin = before + (Clock::now() - before) / 2;

    std::vector<Clock::duration> lateness;
    std::uint64_t point = 0;
    std::uint64_t skipped = 0;
    while (point < Ticks) {
        if (!timer.wait(10 * Period)) {
            std::fprintf(stderr, "kernel_timer_grid: no expiry in %lld ms\n",
                         static_cast<long long>((10 * Period).count()));
            return 1;
        }
        const std::uint64_t fresh = timer.expirations().passed;
        const auto now = Clock::now();
        if (fresh == 0) {
            continue;
        }
        skipped += fresh - 1;
        point += fresh;
        lateness.push_back(now - (origin + static_cast<std::int64_t>(point) * Period));
    }

    std::sort(lateness.begin(), lateness.end());
    std::printf("%s, %lld ms grid, %llu ticks: lateness median %.3f ms, worst %.3f ms, "
                "best %.3f ms; points skipped %llu\n",
                timer.kind(), static_cast<long long>(Period.count()),
                static_cast<unsigned long long>(lateness.size()),
                toMs(lateness[lateness.size() / 2]), toMs(lateness.back()), toMs(lateness.front()),
                static_cast<unsigned long long>(skipped));
    return 0;
}

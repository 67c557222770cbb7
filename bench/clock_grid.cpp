// Reference clocks for the blink clock's benchmark: a bare kernel timer (the
// machine's limit), and QTimer with Qt::PreciseTimer and Qt::CoarseTimer, all
// on a grid of the same period for the same number of ticks, run at once.
// Prints one JSON line per clock: the tick times in ns on the monotonic clock
// and the grid origin.

#include "clock/KernelTimer.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Series {
    std::string name;
    std::int64_t origin = 0;
    std::vector<std::int64_t> ticks;
    std::int64_t cpuNsPerTick = -1;
};

// The calling thread's time on a CPU in ns, wake-ups included.
std::int64_t threadCpuNs() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    long long ns = 0;
    if (f) {
        if (std::fscanf(f, "%lld", &ns) != 1) {
            ns = 0;
        }
        std::fclose(f);
    }
    return ns;
}

void print(const Series& s) {
    std::string line =
        "{\"clock\":\"" + s.name + "\",\"origin\":" + std::to_string(s.origin) + ",\"ticks\":[";
    for (std::size_t i = 0; i < s.ticks.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += std::to_string(s.ticks[i]);
    }
    std::printf("%s],\"cpu_ns_per_tick\":%lld}\n", line.c_str(),
                static_cast<long long>(s.cpuNsPerTick));
}

// The kernel timer with nothing around it: its own thread, blocked in poll().
// Its CPU per tick is the machine's floor for one wake-up.
Series kernelTimer(std::chrono::milliseconds period, int count) {
    Series s{"kernel timer", 0, {}, -1};
    std::int64_t cpuAtSecondTick = 0;
    KernelTimer timer;
    s.origin = nowNs();
    timer.start(period);
    pollfd fd{timer.handle(), POLLIN, 0};
    while (static_cast<int>(s.ticks.size()) < count) {
        if (poll(&fd, 1, -1) == 1 && timer.expirations().passed > 0) {
            s.ticks.push_back(nowNs());
            if (s.ticks.size() == 2) {
                cpuAtSecondTick = threadCpuNs();
            }
        }
    }
    s.cpuNsPerTick = (threadCpuNs() - cpuAtSecondTick) / (count - 2);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto period = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 200);
    const int count = argc > 2 ? std::atoi(argv[2]) : 50;

    Series kernel;
    std::thread kernelThread([&] { kernel = kernelTimer(period, count); });

    Series precise{"QTimer PreciseTimer", 0, {}, -1};
    Series coarse{"QTimer CoarseTimer", 0, {}, -1};
    QTimer preciseTimer;
    QTimer coarseTimer;
    preciseTimer.setTimerType(Qt::PreciseTimer);
    coarseTimer.setTimerType(Qt::CoarseTimer);
    auto record = [&](Series& s, QTimer& t) {
        s.ticks.push_back(nowNs());
        if (static_cast<int>(s.ticks.size()) == count) {
            t.stop();
        }
        if (!preciseTimer.isActive() && !coarseTimer.isActive()) {
            app.quit();
        }
    };
    QObject::connect(&preciseTimer, &QTimer::timeout, [&] { record(precise, preciseTimer); });
    QObject::connect(&coarseTimer, &QTimer::timeout, [&] { record(coarse, coarseTimer); });
    precise.origin = nowNs();
    preciseTimer.start(period);
    coarse.origin = nowNs();
    coarseTimer.start(period);
    app.exec();

    kernelThread.join();
    print(kernel);
    print(precise);
    print(coarse);
    return 0;
}

// Threads of one program calling the simulator at once, through the real
// binding, for the trace's tests under wine:
//
//   sim_threads THREADS CALLS pause
//   sim_threads THREADS CALLS end-while-calling
//
// The first thread binds every entry point with one call of each (five
// calls), since the binding is for one thread; then each thread opens a
// reference of its own and makes data calls. With pause, each makes CALLS of
// them, and half way all of them wait while the program says "paused" on
// standard output and reads a line from standard input. With
// end-while-calling, the program ends once each thread has made CALLS calls,
// while they go on calling. Exit status 0, or 1 when a call fails, 2 on wrong
// arguments.

#include "device/DeviceLibrary.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using device::DeviceLibrary;

namespace {

std::atomic<bool> failed{false};

void check(bool ok) {
    if (!ok) {
        failed = true;
    }
}

void bindEveryEntry() {
    device::DeviceRef ref;
    check(DeviceLibrary::InitJovLibraries() == 0);
    check(DeviceLibrary::OpenFirstJovDevice(ref) == 0);
    check(DeviceLibrary::SetISink(ref, 0, 5, 15) == 0);
    check(DeviceLibrary::SetDataBit(ref, 0, 5, 0) == 0);
    check(DeviceLibrary::CloseJovDevice(ref) == 0);
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 4 ? argv[3] : "";
    if (mode != "pause" && mode != "end-while-calling") {
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const int calls = std::atoi(argv[2]);
    bindEveryEntry();

    // Half way the threads wait for the program to let them go on; a
    // condition variable, since std::barrier of mingw's libstdc++ (GCC 12)
    // can miss a wake-up under wine and leave a thread waiting for good.
    const bool pause = mode == "pause";
    std::mutex gate;
    std::condition_variable changed;
    int halfWay = 0;
    bool goOn = false;
    std::atomic<int> called{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            device::DeviceRef ref;
            check(DeviceLibrary::OpenFirstJovDevice(ref) == 0);
            for (int k = 1; pause ? k < calls : true; ++k) {
                if (pause && k == calls / 2) {
                    std::unique_lock lock(gate);
                    ++halfWay;
                    changed.notify_all();
                    changed.wait(lock, [&] { return goOn; });
                }
                const auto bit = static_cast<std::uint8_t>((k + t) % 8);
                check(DeviceLibrary::SetDataBit(ref, 0, bit, k % 2 ? -1 : 0) == 0);
                if (k == calls) {
                    ++called;
                }
            }
        });
    }
    if (pause) {
        {
            std::unique_lock lock(gate);
            changed.wait(lock, [&] { return halfWay == threads; });
        }
        std::cout << "paused" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        {
            const std::lock_guard lock(gate);
            goOn = true;
        }
        changed.notify_all();
        for (std::thread& thread : running) {
            thread.join();
        }
        return failed ? 1 : 0;
    }
    while (called < threads) {
        std::this_thread::yield();
    }
    // The threads are still calling: the system ends them, wherever they are.
    std::exit(failed ? 1 : 0);
}

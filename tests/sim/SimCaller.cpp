// Another program on the simulator's trace, for the test of writers that share
// one: makes its calls through the real binding.
//
//   sim_caller CALLS READY_DIR NAME
//
// It first leaves READY_DIR/NAME and waits, 10 s at most, until READY_DIR
// holds two names, so that the two programs write at the same time. Exit
// status 0, or 1 when a call fails, 2 on wrong arguments, 3 when no other came.

#include "device/DeviceLibrary.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using device::DeviceLibrary;

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const int calls = std::atoi(argv[1]);
    const fs::path ready = argv[2];
    std::ofstream(ready / argv[3]).put('\n');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::distance(fs::directory_iterator(ready), fs::directory_iterator()) < 2) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    bool ok = DeviceLibrary::InitJovLibraries() == 0;
    device::DeviceRef ref;
    ok = DeviceLibrary::OpenFirstJovDevice(ref) == 0 && ok;
    for (int k = 3; k < calls; ++k) {
        ok = DeviceLibrary::SetDataBit(ref, 0, 5, k % 2 ? -1 : 0) == 0 && ok;
    }
    ok = DeviceLibrary::CloseJovDevice(ref) == 0 && ok;
    return ok ? 0 : 1;
}

// The simulator's trace written as fast as a program can: the real binding
// into the real simulator, the calls one after another with nothing between,
// their arguments varied so that the lines differ in length and fall on the
// file's pages anywhere.
//
//   panel_fast_writer CALLS [PAUSE_AT]
//
// With PAUSE_AT, after that many calls it says "paused" on standard output
// and goes on once a line comes on standard input. Exit status 0, or 2 on
// wrong arguments.

#include "device/DeviceLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

using device::DeviceLibrary;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        return 2;
    }
    const int calls = std::atoi(argv[1]);
    const int pauseAt = argc == 3 ? std::atoi(argv[2]) : -1;
    DeviceLibrary::InitJovLibraries();
    device::DeviceRef ref;
    DeviceLibrary::OpenFirstJovDevice(ref);
    for (int k = 3; k < calls; ++k) {
        if (k == pauseAt) {
            std::cout << "paused" << std::endl;
            std::string go;
            std::getline(std::cin, go);
        }
        const auto port = static_cast<std::uint8_t>(k % 11);
        const auto bit = static_cast<std::uint8_t>(k % 9);
        if (k % 5 == 0) {
            DeviceLibrary::SetISink(ref, port, bit, static_cast<std::uint8_t>(k % 256));
        } else {
            DeviceLibrary::SetDataBit(ref, port, bit, static_cast<std::int16_t>(k % 3 ? -k : k));
        }
    }
    DeviceLibrary::CloseJovDevice(ref);
    return 0;
}

// Drives the real LedBlinker into the simulated library, one command a line on
// standard input: start, tick or stop. Each is answered "done" once its calls
// have returned, so the trace holds them all.

#include "blinker/LedBlinker.h"

#include <iostream>
#include <string>

int main() {
    blinker::LedBlinker blinker;
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "start") {
            blinker.Start();
        } else if (command == "tick") {
            blinker.Tick();
        } else if (command == "stop") {
            blinker.Stop();
        } else {
            std::cerr << "blink-driver: unknown command " << command << '\n';
            return 2;
        }
        std::cout << "done" << std::endl;
    }
    return 0;
}

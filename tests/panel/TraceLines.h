/*
 * Builds trace text for tests from small string helpers. The helpers for library calls all end in
 * call(), which lays out the shared fields, while lost() forms its own kind of line. startCalls()
 * and tickCalls() join such lines into whole runs. Default times rise from init at 1 to data at 5,
 * but close has 3, so a close after data needs its own time to keep the order.
 */
#pragma once

#include "blinker/LedChannels.h"

#include <cstdint>
#include <string>

// Trace lines as the simulator writes them, each with its newline.
namespace trace_lines {

inline std::string call(std::int64_t tNs, const std::string& name, const std::string& args,
                        int result) {
    // Name and args go in unescaped, and args must be empty or begin with a comma.
    std::string line = "{\"t_ns\":" + std::to_string(tNs) + ",\"call\":\"" + name + "\"";
    // InitJovLibraries takes no reference, so its line has no ref fields.
    if (name != "InitJovLibraries") {
        line += ",\"ref\":\"0x7ffc5a10\",\"ref_zero\":false";
    }
    return line + args + ",\"result\":" + std::to_string(result) + "}\n";
}
inline std::string init(std::int64_t t = 1) {
    return call(t, "InitJovLibraries", "", 0);
}
inline std::string open(int result = 0, std::int64_t t = 2) {
    return call(t, "OpenFirstJovDevice", "", result);
}
inline std::string close(int result = 0, std::int64_t t = 3) {
    return call(t, "CloseJovDevice", "", result);
}
inline std::string lineArgs(int port, int bit) {
    return ",\"port\":" + std::to_string(port) + ",\"bit\":" + std::to_string(bit);
}
inline std::string sink(int port, int bit, int level, int result = 0, std::int64_t t = 4) {
    return call(t, "SetISink", lineArgs(port, bit) + ",\"level\":" + std::to_string(level), result);
}
inline std::string data(int port, int bit, int value, int result = 0, std::int64_t t = 5) {
    return call(t, "SetDataBit", lineArgs(port, bit) + ",\"value\":" + std::to_string(value),
                result);
}
inline std::string lost(std::int64_t t, std::int64_t count) {
    return "{\"t_ns\":" + std::to_string(t) + ",\"lost_lines\":" + std::to_string(count) + "}\n";
}

// What the LED program writes, from its own channel table: its start, then a
// tick that writes value to every LED.
inline std::string startCalls() {
    std::string s = init() + open();
    for (const auto& led : blinker::LedChannels) {
        // Every sink line here carries the same default time, 4.
        s += sink(led.sinkPort, led.sinkBit, blinker::SinkLevel);
    }
    return s;
}
inline std::string tickCalls(int value, std::int64_t t = 5) {
    std::string s;
    for (const auto& led : blinker::LedChannels) {
        s += data(led.dataPort, led.dataBit, value, 0, t);
    }
    return s;
}

} // namespace trace_lines

// The five entry points of the simulated device library, with the maker's
// names, argument kinds and calling convention.

#include "device/EntryPoints.h"
#include "sim/CallTrace.h"
#include "sim/SimulatedDevices.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#if defined(_WIN32)
#define RAKJOV_EXPORT extern "C" __declspec(dllexport)
#else
#define RAKJOV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using device::DeviceRef;
using sim::CallTrace;
using sim::SimResult;

namespace {

sim::SimulatedDevices devices;
CallTrace trace;

constexpr unsigned DefaultDeviceCount = 1;
constexpr unsigned MaxDeviceCount = 255;

// RAKJOV_SIM_DEVICES: how many devices are attached; anything but a whole
// number up to MaxDeviceCount is reported and the default used.
unsigned attachedDeviceCount() {
    const char* text = std::getenv("RAKJOV_SIM_DEVICES");
    if (!text || !*text) {
        return DefaultDeviceCount;
    }
    char* end = nullptr;
    const unsigned long count = std::strtoul(text, &end, 10);
    if (*end != '\0' || text[0] == '-' || count > MaxDeviceCount) {
        std::fprintf(stderr,
                     "rakjov simulator: RAKJOV_SIM_DEVICES=%s is not a number of devices from 0 "
                     "to %u; using %u\n",
                     text, MaxDeviceCount, DefaultDeviceCount);
        return DefaultDeviceCount;
    }
    return static_cast<unsigned>(count);
}

std::int32_t finish(CallTrace::Line& line, SimResult result) {
    trace.record(line, result);
    return static_cast<std::int32_t>(result);
}

} // namespace

RAKJOV_EXPORT std::int32_t RAKJOV_CALL InitJovLibraries() {
    CallTrace::Line line("InitJovLibraries");
    return finish(line, devices.init(attachedDeviceCount()));
}

RAKJOV_EXPORT std::int32_t RAKJOV_CALL OpenFirstJovDevice(DeviceRef* ref) {
    CallTrace::Line line("OpenFirstJovDevice", ref);
    return finish(line, devices.openFirst(ref));
}

RAKJOV_EXPORT std::int32_t RAKJOV_CALL SetISink(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                                std::uint8_t level) {
    CallTrace::Line line("SetISink", ref);
    line.arg("port", port).arg("bit", bit).arg("level", level);
    return finish(line, devices.setISink(ref, port, bit, level));
}

// Left out of one test build, to stand for a library that lacks an entry point.
#ifndef RAKJOV_SIM_WITHOUT_SETDATABIT
RAKJOV_EXPORT std::int32_t RAKJOV_CALL SetDataBit(DeviceRef* ref, std::uint8_t port,
                                                  std::uint8_t bit, std::int16_t value) {
    CallTrace::Line line("SetDataBit", ref);
    line.arg("port", port).arg("bit", bit).arg("value", value);
    return finish(line, devices.setDataBit(ref, port, bit, value));
}
static_assert(std::is_same_v<decltype(&SetDataBit), device::SetDataBitFn>);
#endif

RAKJOV_EXPORT std::int32_t RAKJOV_CALL CloseJovDevice(DeviceRef* ref) {
    CallTrace::Line line("CloseJovDevice", ref);
    return finish(line, devices.close(ref));
}

// The exports have exactly the types that the program's binding calls through.
static_assert(std::is_same_v<decltype(&InitJovLibraries), device::InitJovLibrariesFn>);
static_assert(std::is_same_v<decltype(&OpenFirstJovDevice), device::OpenFirstJovDeviceFn>);
static_assert(std::is_same_v<decltype(&SetISink), device::SetISinkFn>);
static_assert(std::is_same_v<decltype(&CloseJovDevice), device::CloseJovDeviceFn>);

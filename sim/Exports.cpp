// The five entry points of the simulated device library, with the maker's
// names, argument kinds and calling convention. Each ends with a check that
// its name and type are those of the binding's table (device/EntryPoints.h).

#include "device/EntryPoints.h"
#include "sim/SimulatedDevices.h"
#include "trace/TraceFile.h"
#include "trace/TraceFormat.h"
#include "trace/TraceWriter.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(_WIN32)
#define RAKJOV_EXPORT extern "C" __declspec(dllexport)
#else
#define RAKJOV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using device::DeviceRef;
using device::Entry;
using trace::Result;
using trace::TraceWriter;
namespace key = trace::key;

namespace {

sim::SimulatedDevices devices;

constexpr unsigned long DefaultDeviceCount = 1;
constexpr unsigned long MaxDeviceCount = 255;
constexpr unsigned long MaxDelayUs = 10'000'000;

// A whole number from 0 to max that the variable holds, or the fallback when it
// is unset or empty. The value is plain decimal digits and nothing else: no
// sign, no space, no other base (from_chars takes exactly that). Anything else
// is reported on standard error and the fallback used.
unsigned long setting(const char* name, const char* what, unsigned long max,
                      unsigned long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) {
        return fallback;
    }
    const std::string_view digits(text);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value > max) {
        trace::reportError("rakjov simulator: " + std::string(name) + "=" + text + " is not " +
                           what + " from 0 to " + std::to_string(max) + "; using " +
                           std::to_string(fallback) + "\n");
        return fallback;
    }
    return value;
}

// RAKJOV_SIM_DEVICES: how many devices are attached, read at the first
// InitJovLibraries.
unsigned attachedDeviceCount() {
    static const auto count = static_cast<unsigned>(
        setting("RAKJOV_SIM_DEVICES", "a number of devices", MaxDeviceCount, DefaultDeviceCount));
    return count;
}

// RAKJOV_SIM_DELAY_US: how long every call takes, read at the first call. A
// slow device, to show that the program keeps its order when a tick takes
// longer than the blink period.
void takeTheCallsTime() {
    static const std::chrono::microseconds delay(
        setting("RAKJOV_SIM_DELAY_US", "a delay in microseconds", MaxDelayUs, 0));
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
}

// RAKJOV_SIM_TRACE: the trace file, read at the first call.
TraceWriter& callTrace() {
    static TraceWriter writer(trace::environmentVariable("RAKJOV_SIM_TRACE"));
    return writer;
}

// The trace line goes out as the call returns, after its delay; its time is
// the call's entry.
std::int32_t finish(TraceWriter::Line& line, Result result) {
    takeTheCallsTime();
    callTrace().record(line, result);
    return static_cast<std::int32_t>(result);
}

} // namespace

RAKJOV_EXPORT std::int32_t RAKJOV_CALL InitJovLibraries() {
    TraceWriter::Line line(Entry::InitJovLibraries);
    return finish(line, devices.init(attachedDeviceCount()));
    static_assert(device::isExportOf<device::Entry::InitJovLibraries>(__func__, &InitJovLibraries));
}

RAKJOV_EXPORT std::int32_t RAKJOV_CALL OpenFirstJovDevice(DeviceRef* ref) {
    TraceWriter::Line line(Entry::OpenFirstJovDevice, ref);
    return finish(line, devices.openFirst(ref));
    static_assert(
        device::isExportOf<device::Entry::OpenFirstJovDevice>(__func__, &OpenFirstJovDevice));
}

RAKJOV_EXPORT std::int32_t RAKJOV_CALL SetISink(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                                std::uint8_t level) {
    TraceWriter::Line line(Entry::SetISink, ref);
    line.arg(key::Port, port).arg(key::Bit, bit).arg(key::Level, level);
    return finish(line, devices.setISink(ref, port, bit, level));
    static_assert(device::isExportOf<device::Entry::SetISink>(__func__, &SetISink));
}

// Left out of one test build, to stand for a library that lacks an entry point.
#ifndef RAKJOV_SIM_WITHOUT_SETDATABIT
RAKJOV_EXPORT std::int32_t RAKJOV_CALL SetDataBit(DeviceRef* ref, std::uint8_t port,
                                                  std::uint8_t bit, std::int16_t value) {
    TraceWriter::Line line(Entry::SetDataBit, ref);
    line.arg(key::Port, port).arg(key::Bit, bit).arg(key::Value, value);
    return finish(line, devices.setDataBit(ref, port, bit, value));
    static_assert(device::isExportOf<device::Entry::SetDataBit>(__func__, &SetDataBit));
}
#endif

RAKJOV_EXPORT std::int32_t RAKJOV_CALL CloseJovDevice(DeviceRef* ref) {
    TraceWriter::Line line(Entry::CloseJovDevice, ref);
    return finish(line, devices.close(ref));
    static_assert(device::isExportOf<device::Entry::CloseJovDevice>(__func__, &CloseJovDevice));
}

// libFuzzer drives the simulated library's five entry points with arbitrary
// arguments and reference contents, in any order, on a few references that lie
// between guard bytes. A crash, a sanitizer report, a write outside a
// reference, or a result that is no known code ends the run.

#include "device/DeviceRef.h"
#include "device/EntryPoints.h"
#include "support/GuardedRef.h"
#include "trace/TraceFormat.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include <stdlib.h>

using device::DeviceRef;
using testsupport::GuardedRef;

extern "C" {
std::int32_t RAKJOV_CALL InitJovLibraries();
std::int32_t RAKJOV_CALL OpenFirstJovDevice(DeviceRef* ref);
std::int32_t RAKJOV_CALL SetISink(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                  std::uint8_t level);
std::int32_t RAKJOV_CALL SetDataBit(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                    std::int16_t value);
std::int32_t RAKJOV_CALL CloseJovDevice(DeviceRef* ref);
}
static_assert(std::is_same_v<decltype(&InitJovLibraries), device::InitJovLibrariesFn>);
static_assert(std::is_same_v<decltype(&OpenFirstJovDevice), device::OpenFirstJovDeviceFn>);
static_assert(std::is_same_v<decltype(&SetISink), device::SetISinkFn>);
static_assert(std::is_same_v<decltype(&SetDataBit), device::SetDataBitFn>);
static_assert(std::is_same_v<decltype(&CloseJovDevice), device::CloseJovDeviceFn>);

namespace {

constexpr auto HighestResult = static_cast<std::int32_t>(trace::Result::NullReference);

enum class Step : std::uint8_t {
    Init,
    Open,
    Sink,
    Data,
    Close,
    Scribble, // the caller overwrites bytes of a reference
};

} // namespace

// Every call is traced, to /dev/null, so that the trace's formatting runs too;
// three devices, so that handles past the first are in play.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("RAKJOV_SIM_TRACE", "/dev/null", 1);
    setenv("RAKJOV_SIM_DEVICES", "3", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // On the heap, so that AddressSanitizer also watches past the guards.
    std::array<std::unique_ptr<GuardedRef>, 2> refs{std::make_unique<GuardedRef>(),
                                                    std::make_unique<GuardedRef>()};
    while (input.remaining_bytes() > 0) {
        const auto step = input.PickValueInArray(
            {Step::Init, Step::Open, Step::Sink, Step::Data, Step::Close, Step::Scribble});
        // Index 2 passes no reference at all.
        const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, refs.size());
        DeviceRef* ref = which < refs.size() ? &refs[which]->ref : nullptr;
        std::int32_t result = 0;
        switch (step) {
        case Step::Init:
            result = InitJovLibraries();
            break;
        case Step::Open:
            result = OpenFirstJovDevice(ref);
            break;
        case Step::Sink:
            result = SetISink(ref, input.ConsumeIntegral<std::uint8_t>(),
                              input.ConsumeIntegral<std::uint8_t>(),
                              input.ConsumeIntegral<std::uint8_t>());
            break;
        case Step::Data:
            result = SetDataBit(ref, input.ConsumeIntegral<std::uint8_t>(),
                                input.ConsumeIntegral<std::uint8_t>(),
                                input.ConsumeIntegral<std::int16_t>());
            break;
        case Step::Close:
            result = CloseJovDevice(ref);
            break;
        case Step::Scribble:
            if (ref) {
                const auto at = input.ConsumeIntegralInRange<std::size_t>(0, ref->bytes.size() - 1);
                const auto bytes = input.ConsumeBytes<std::uint8_t>(ref->bytes.size() - at);
                std::transform(bytes.begin(), bytes.end(), ref->bytes.begin() + at,
                               [](std::uint8_t b) { return std::byte{b}; });
            }
            break;
        }
        if (result < 0 || result > HighestResult) {
            std::abort();
        }
        for (const auto& guarded : refs) {
            if (!guarded->guardsIntact()) {
                std::abort();
            }
        }
    }
    return 0;
}

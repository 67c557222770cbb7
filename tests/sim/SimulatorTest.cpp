// The simulated library on good and bad input, driven through the binding.

#include "device/DeviceLibrary.h"
#include "device/EntryPoints.h"
#include "support/GuardedRef.h"
#include "support/LoaderProbe.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

using device::DeviceLibrary;
using device::DeviceRef;
using testing::HasSubstr;
using testsupport::GuardedRef;
using testsupport::SimTrace;

namespace {

// The codes as docs/simulator.md gives them, written out on purpose: a check of
// trace/TraceFormat.h, not a copy of it.
enum SimResult : std::int32_t {
    // The fixed base is the type the binding's calls return, so a code compares directly with a
    // result.
    Ok = 0,
    NotInitialised = 1,
    NoDevice = 2,
    NotOpen = 3,
    BadPort = 4,
    BadBit = 5,
    BadLevel = 6,
    NullReference = 7,
};

// The state a reference is brought to before the bad call: opened, left as constructed, filled
// with a byte pattern, or opened and then closed.
enum class RefKind { Open, Zero, Garbage, Closed };

// One bad call and what must come of it. The field call is the name expected in the trace line,
// make performs the call on the prepared reference, and expected is checked twice: against the
// returned code and against the result in the trace.
struct BadCase {
    const char* what;
    RefKind ref;
    const char* call;
    std::function<std::int32_t(DeviceRef&)> make;
    std::int32_t expected;
};

// Each row has a single thing wrong, so only one code can be right. The range rows use an open
// reference and keep the other arguments in range; the reference rows use arguments that an open
// reference would accept. Values such as port 8 and level 16 are the first past the largest
// accepted, 7 and 15. A new row should keep to this, or its result would depend on the order in
// which the library checks.
const BadCase BadCases[] = {
    {"sink port 8", RefKind::Open, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 8, 0, 15); }, BadPort},
    {"sink port 255", RefKind::Open, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 255, 0, 15); }, BadPort},
    {"sink bit 8", RefKind::Open, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 0, 8, 15); }, BadBit},
    {"sink level 16", RefKind::Open, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 0, 0, 16); }, BadLevel},
    {"sink level 255", RefKind::Open, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 7, 7, 255); }, BadLevel},
    {"data port 8", RefKind::Open, "SetDataBit",
     [](DeviceRef& r) { return DeviceLibrary::SetDataBit(r, 8, 0, -1); }, BadPort},
    {"data bit 8", RefKind::Open, "SetDataBit",
     [](DeviceRef& r) { return DeviceLibrary::SetDataBit(r, 0, 8, -1); }, BadBit},
    {"sink on a zero reference", RefKind::Zero, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 0, 0, 15); }, NotOpen},
    {"data on a zero reference", RefKind::Zero, "SetDataBit",
     [](DeviceRef& r) { return DeviceLibrary::SetDataBit(r, 0, 0, -1); }, NotOpen},
    {"close of a zero reference", RefKind::Zero, "CloseJovDevice",
     [](DeviceRef& r) { return DeviceLibrary::CloseJovDevice(r); }, NotOpen},
    {"sink on garbage", RefKind::Garbage, "SetISink",
     [](DeviceRef& r) { return DeviceLibrary::SetISink(r, 0, 0, 15); }, NotOpen},
    {"data on garbage", RefKind::Garbage, "SetDataBit",
     [](DeviceRef& r) { return DeviceLibrary::SetDataBit(r, 0, 0, -1); }, NotOpen},
    {"close of garbage", RefKind::Garbage, "CloseJovDevice",
     [](DeviceRef& r) { return DeviceLibrary::CloseJovDevice(r); }, NotOpen},
    {"data after the close", RefKind::Closed, "SetDataBit",
     [](DeviceRef& r) { return DeviceLibrary::SetDataBit(r, 0, 5, -1); }, NotOpen},
    {"second close", RefKind::Closed, "CloseJovDevice",
     [](DeviceRef& r) { return DeviceLibrary::CloseJovDevice(r); }, NotOpen},
};

// Runs each row on a fresh guarded reference, with the library initialised once for them all. The
// row's reference is prepared first, then the state is noted, the bad call made, and the return
// code, trace and memory compared with what was noted.
TEST(SimulatorTest, BadInputGivesItsOwnCodeAndATraceLineAndWritesNothingOutside) {
    SimTrace trace;
    DeviceLibrary::InitJovLibraries();
    for (const BadCase& bad : BadCases) {
        SCOPED_TRACE(bad.what);
        GuardedRef guarded;
        if (bad.ref == RefKind::Garbage) {
            for (std::size_t i = 0; i < guarded.ref.bytes.size(); ++i) {
                // Gives each of the first 256 positions a different byte. The cast keeps the low
                // eight bits: i = 1 gives 0xa5 ^ 0x25 = 0x80, and i = 7 would give 0xa5 ^ 0x103 =
                // 0x1a6, kept as 0xa6.
                guarded.ref.bytes[i] = static_cast<std::byte>(0xa5 ^ (i * 37));
            }
        } else if (bad.ref != RefKind::Zero) {
            // Open and Closed both start here. A failure ends the whole test, since the rows after
            // it would be run on references in the wrong state.
            ASSERT_EQ(DeviceLibrary::OpenFirstJovDevice(guarded.ref), Ok);
            if (bad.ref == RefKind::Closed) {
                ASSERT_EQ(DeviceLibrary::CloseJovDevice(guarded.ref), Ok);
            }
        }
        // Taken after the preparation, so that the comparisons below see the bad call alone. The
        // opening and closing above write trace lines too: in the first row the count is 2, for
        // the initialisation and the open, and must be 3 after the bad call.
        const DeviceRef before = guarded.ref;
        const std::size_t linesBefore = trace.calls().size();

        EXPECT_EQ(bad.make(guarded.ref), bad.expected);

        const auto calls = trace.calls();
        ASSERT_EQ(calls.size(), linesBefore + 1);
        EXPECT_EQ(calls.back().call, bad.call);
        EXPECT_EQ(calls.back().result, bad.expected);
        EXPECT_TRUE(guarded.guardsIntact());
        // An open reference is left out of this check: the test makes no demand on its bytes, only
        // on the guards around it.
        if (bad.ref != RefKind::Open) {
            EXPECT_TRUE(guarded.ref.bytes == before.bytes) << "an unrecognised reference changed";
        }
    }
}

// One reference goes through refusal, opening, a second opening, use, closing and reopening, with
// the guards checked at the end.
TEST(SimulatorTest, AnOpenReferenceKeepsWorkingAndReopens) {
    SimTrace trace;
    GuardedRef guarded;
    // Must stay ahead of the first InitJovLibraries, since it expects the refusal given before
    // initialisation.
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(guarded.ref), NotInitialised);
    EXPECT_EQ(DeviceLibrary::InitJovLibraries(), Ok);
    EXPECT_EQ(DeviceLibrary::InitJovLibraries(), Ok);
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(guarded.ref), Ok);
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(guarded.ref), Ok);
    // The two sink calls take the highest and the lowest accepted port, bit and level; the values
    // just past the highest are refused in BadCases.
    EXPECT_EQ(DeviceLibrary::SetISink(guarded.ref, 7, 7, 15), Ok);
    EXPECT_EQ(DeviceLibrary::SetISink(guarded.ref, 0, 0, 0), Ok);
    EXPECT_EQ(DeviceLibrary::SetDataBit(guarded.ref, 7, 7, -1), Ok);
    EXPECT_EQ(DeviceLibrary::SetDataBit(guarded.ref, 7, 7, 0), Ok);
    EXPECT_EQ(DeviceLibrary::CloseJovDevice(guarded.ref), Ok);
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(guarded.ref), Ok); // open again after a close
    EXPECT_TRUE(guarded.guardsIntact());
    // Refused and repeated calls count as well: three opens and two initialisations around the
    // first refusal, two sink calls, two data calls, the close and the last open make 11.
    EXPECT_EQ(trace.calls().size(), 11U);
}

// The binding takes a C++ reference, which cannot be null, so this test fetches the entry points
// from the library and calls them with a null pointer itself.
TEST(SimulatorTest, ANullReferenceIsRefused) {
    SimTrace trace;
    DeviceLibrary::InitJovLibraries();
    const char* file = DeviceLibrary::fileName();
    // The compiler cannot check these casts: the function types in device/EntryPoints.h must match
    // what the library exports, calling convention included.
    auto open = reinterpret_cast<device::OpenFirstJovDeviceFn>(
        testsupport::loadedSymbol(file, "OpenFirstJovDevice"));
    auto sink = reinterpret_cast<device::SetISinkFn>(testsupport::loadedSymbol(file, "SetISink"));
    auto data =
        reinterpret_cast<device::SetDataBitFn>(testsupport::loadedSymbol(file, "SetDataBit"));
    auto close = reinterpret_cast<device::CloseJovDeviceFn>(
        testsupport::loadedSymbol(file, "CloseJovDevice"));
    // Calling a symbol that was not found would crash the test program, so the test stops here
    // instead.
    ASSERT_TRUE(open && sink && data && close);

    EXPECT_EQ(open(nullptr), NullReference);
    // The other arguments are in range, so the null reference is the only thing to refuse.
    EXPECT_EQ(sink(nullptr, 0, 0, 15), NullReference);
    EXPECT_EQ(data(nullptr, 0, 0, -1), NullReference);
    EXPECT_EQ(close(nullptr), NullReference);
    const auto calls = trace.calls();
    ASSERT_EQ(calls.size(), 5U);
    EXPECT_EQ(calls[4].ref, "null");
}

// RAKJOV_SIM_DEVICES, read at the first InitJovLibraries.
struct DeviceCountCase {
    // Also the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    const char* value;
    std::int32_t openResult;
    bool reported;
};

// By name: the bytes of a case, which gtest would print, include padding.
void PrintTo(const DeviceCountCase& c, std::ostream* out) {
    *out << c.name;
}

class SimulatorDeviceCountTest : public testing::TestWithParam<DeviceCountCase> {};

TEST_P(SimulatorDeviceCountTest, OpensWhenADeviceIsAttached) {
    SimTrace trace;
    // Has to come before the first InitJovLibraries, which is when the variable is read.
    testsupport::setEnvironment("RAKJOV_SIM_DEVICES", GetParam().value);
    DeviceRef ref;
    testing::internal::CaptureStderr();
    DeviceLibrary::InitJovLibraries();
    // The second call is there to show that a refused value is not reported again.
    DeviceLibrary::InitJovLibraries();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(ref), GetParam().openResult);
    if (GetParam().reported) {
        EXPECT_THAT(errors, HasSubstr("RAKJOV_SIM_DEVICES"));
        // The first and the last place being the same means one occurrence; the check above rules
        // out that both searches found nothing.
        EXPECT_EQ(errors.find("RAKJOV_SIM_DEVICES"), errors.rfind("RAKJOV_SIM_DEVICES"))
            << "reported once: " << errors;
    } else {
        EXPECT_EQ(errors, "");
    }
}

// A refused value is reported and the open still succeeds. Many refused texts would come to zero
// under a looser reading, and the open would then give NoDevice, so Ok shows they were not taken
// as 0. This holds for the sign, space and hex rows, and for 18446744073709551616, which is 2 to
// the 64th and wraps to 0 in 64 bits, with or without the minus.
INSTANTIATE_TEST_SUITE_P(
    Counts, SimulatorDeviceCountTest,
    testing::Values(
        DeviceCountCase{"Unset", "", Ok, false}, DeviceCountCase{"None", "0", NoDevice, false},
        DeviceCountCase{"One", "1", Ok, false}, DeviceCountCase{"Three", "3", Ok, false},
        DeviceCountCase{"NotANumber", "two", Ok, true}, DeviceCountCase{"Negative", "-1", Ok, true},
        DeviceCountCase{"TooMany", "100000", Ok, true},
        // Digits only: no sign, no space, no other base.
        DeviceCountCase{"LeadingZeros", "003", Ok, false}, DeviceCountCase{"Plus", "+0", Ok, true},
        DeviceCountCase{"NegativeZero", "-0", Ok, true},
        DeviceCountCase{"SpaceNegativeZero", " -0", Ok, true},
        DeviceCountCase{"LeadingSpace", " 0", Ok, true},
        DeviceCountCase{"LeadingTab", "\t0", Ok, true},
        DeviceCountCase{"TrailingSpace", "0 ", Ok, true},
        DeviceCountCase{"TrailingNewline", "0\n", Ok, true},
        DeviceCountCase{"Hex", "0x0", Ok, true},
        DeviceCountCase{"Wrapped", " -18446744073709551616", Ok, true},
        DeviceCountCase{"PastTheLargest", "18446744073709551616", Ok, true}),
    [](const auto& param) { return std::string(param.param.name); });

// RAKJOV_SIM_DELAY_US, read at the first call: every call then takes at least
// that long, and its trace line still carries the time of its entry.
struct DelayCase {
    const char* name;
    const char* value;
    // The least time each call must take; zero for a value that is refused.
    std::chrono::microseconds delay;
    bool reported;
};

// Must stay in the same namespace as DelayCase, where GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << c.name;
}

class SimulatorDelayTest : public testing::TestWithParam<DelayCase> {};

// Times four calls from outside, then compares the times in their trace lines. The shortest call
// shows that none was quicker than the delay, the longest that none took much more.
TEST_P(SimulatorDelayTest, EveryCallTakesTheDelay) {
    using Clock = std::chrono::steady_clock;
    SimTrace trace;
    testsupport::setEnvironment("RAKJOV_SIM_DELAY_US", GetParam().value);
    DeviceRef ref;
    testing::internal::CaptureStderr();
    // The order matters: each call needs the state left by those before it, and the last three
    // share one reference. All must give Ok, so the delay is measured on calls that succeed.
    const std::array<std::function<std::int32_t()>, 4> calls{
        [] { return DeviceLibrary::InitJovLibraries(); },
        [&ref] { return DeviceLibrary::OpenFirstJovDevice(ref); },
        [&ref] { return DeviceLibrary::SetDataBit(ref, 0, 5, -1); },
        [&ref] { return DeviceLibrary::CloseJovDevice(ref); },
    };
    // Starting from the largest and the zero duration lets the first call replace both.
    Clock::duration shortest = Clock::duration::max();
    Clock::duration longest{};
    for (const auto& call : calls) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(call(), Ok);
        const Clock::duration took = Clock::now() - start;
        shortest = std::min(shortest, took);
        longest = std::max(longest, took);
    }
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_GE(shortest, GetParam().delay);
    // Leaves 200 ms for a busy machine: the 50 ms case must stay under 250 ms, and a refused value
    // under 200 ms.
    EXPECT_LT(longest, GetParam().delay + std::chrono::milliseconds(200));
    const auto traced = trace.calls();
    ASSERT_EQ(traced.size(), calls.size());
    for (std::size_t k = 1; k < traced.size(); ++k) {
        // Times are of entry, so neighbours lie at least one delay apart: 50'000 microseconds is
        // 50'000'000 ns. With no delay this only asks that time does not run backwards.
        EXPECT_GE(traced[k].tNs - traced[k - 1].tNs,
                  std::chrono::nanoseconds(GetParam().delay).count());
    }
    if (GetParam().reported) {
        EXPECT_THAT(errors, HasSubstr("RAKJOV_SIM_DELAY_US"));
        EXPECT_EQ(errors.find("RAKJOV_SIM_DELAY_US"), errors.rfind("RAKJOV_SIM_DELAY_US"))
            << "reported once: " << errors;
    } else {
        EXPECT_EQ(errors, "");
    }
}

// Refused values must leave no delay and be reported. TooLong, just over 10 s, would break the
// time limit if it were used. Wrapped would become 100000 microseconds in 64 bits, and 100 ms fits
// within the limit, so there the report is what shows the refusal; the same goes for the small
// values with a sign or space.
INSTANTIATE_TEST_SUITE_P(
    Delays, SimulatorDelayTest,
    testing::Values(DelayCase{"Unset", "", std::chrono::microseconds(0), false},
                    DelayCase{"Zero", "0", std::chrono::microseconds(0), false},
                    DelayCase{"FiftyMs", "50000", std::chrono::microseconds(50'000), false},
                    DelayCase{"NotANumber", "slow", std::chrono::microseconds(0), true},
                    DelayCase{"Negative", "-50000", std::chrono::microseconds(0), true},
                    DelayCase{"TooLong", "10000001", std::chrono::microseconds(0), true},
                    DelayCase{"Wrapped", " -18446744073709451616", std::chrono::microseconds(0),
                              true},
                    DelayCase{"SpaceNegativeZero", " -0", std::chrono::microseconds(0), true},
                    DelayCase{"Plus", "+3", std::chrono::microseconds(0), true},
                    DelayCase{"LeadingSpace", " 1", std::chrono::microseconds(0), true},
                    DelayCase{"TrailingSpace", "1 ", std::chrono::microseconds(0), true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SimulatorTraceTest, AnUnwritableTraceIsReportedOnceAndTheCallsGoOn) {
    // Set before the first call, with no SimTrace in this test, so that the library meets a path
    // whose folder does not exist.
    testsupport::setEnvironment("RAKJOV_SIM_TRACE", "/nonexistent-folder/ledblinker.trace");
    DeviceRef ref;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DeviceLibrary::InitJovLibraries(), Ok);
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(ref), Ok);
    EXPECT_EQ(DeviceLibrary::CloseJovDevice(ref), Ok);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, HasSubstr("cannot open trace file /nonexistent-folder/ledblinker.trace"));
    // Three calls were made with no trace to write to, yet the message may appear only once.
    EXPECT_EQ(errors.find("trace file"), errors.rfind("trace file")) << errors;
}

// Reads the trace after each call while the program is still running, so a line kept back in a
// buffer would leave the count short.
TEST(SimulatorTraceTest, EachLineIsWrittenBeforeTheCallReturnsInTimeOrder) {
    SimTrace trace;
    DeviceRef ref;
    DeviceLibrary::InitJovLibraries();
    EXPECT_EQ(trace.calls().size(), 1U);
    DeviceLibrary::OpenFirstJovDevice(ref);
    EXPECT_EQ(trace.calls().size(), 2U);
    DeviceLibrary::SetDataBit(ref, 0, 5, -1);
    const auto calls = trace.calls();
    ASSERT_EQ(calls.size(), 3U);
    // Equal times are allowed, since two quick calls may get the same clock reading.
    EXPECT_LE(calls[0].tNs, calls[1].tNs);
    EXPECT_LE(calls[1].tNs, calls[2].tNs);
    // The open has filled the reference by now, so the data call's line must not mark it as zero.
    EXPECT_FALSE(calls[2].refZero);
}

} // namespace

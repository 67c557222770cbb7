// The binding against the simulated library, found on the library search path.

#include "device/DeviceLibrary.h"
#include "support/LoaderProbe.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using device::DeviceLibrary;
using device::DeviceRef;
using testing::ElementsAre;
using testsupport::SimTrace;

namespace {

// Needs a process in which nothing has called the binding yet: the first assertion fails if an
// earlier test has already loaded the library.
TEST(DeviceLibraryTest, LoadsTheLibraryAtTheFirstCallAndOnlyOnce) {
    SimTrace trace;
    DeviceRef ref;
    ASSERT_FALSE(testsupport::isLoaded(DeviceLibrary::fileName()));

    // Even a close with nothing opened must trigger the load, so loading does not depend on
    // InitJovLibraries coming first.
    DeviceLibrary::CloseJovDevice(ref);
    EXPECT_TRUE(testsupport::isLoaded(DeviceLibrary::fileName()));
#if defined(_WIN32)
    // Windows: the copy beside the program, the only one the search may find.
    EXPECT_EQ(testsupport::loadedPath(DeviceLibrary::fileName()),
              (testsupport::programFolder() / DeviceLibrary::fileName()).string());
#else
    EXPECT_THAT(testsupport::loadedPath(DeviceLibrary::fileName()), testing::HasSubstr("/sim/"));
#endif

    DeviceLibrary::InitJovLibraries();
    DeviceLibrary::OpenFirstJovDevice(ref);
    DeviceLibrary::SetISink(ref, 0, 4, 15);
    DeviceLibrary::SetDataBit(ref, 0, 4, -1);
    DeviceLibrary::CloseJovDevice(ref);
    // By now each of the five entry points has been called, so one that loaded a copy for itself
    // would raise this count.
    EXPECT_EQ(testsupport::loadedCopies(DeviceLibrary::fileName()), 1);
    // The close that triggered the load plus the five calls after it.
    EXPECT_EQ(trace.calls().size(), 6U);
}

// Asked before the first call, the search names the file that the first call
// then loads, and where it found it, and loads nothing itself.
TEST(DeviceLibraryTest, TheSearchAsToldNamesTheFileThatTheFirstCallLoads) {
    SimTrace trace;
    const std::string told = DeviceLibrary::whatTheSearchFinds();
    EXPECT_FALSE(testsupport::isLoaded(DeviceLibrary::fileName()));
    DeviceRef ref;
    DeviceLibrary::CloseJovDevice(ref);
    const std::string loaded = testsupport::loadedPath(DeviceLibrary::fileName());
#if defined(_WIN32)
    EXPECT_EQ(told, loaded + ", beside device_tests.exe");
#else
    EXPECT_EQ(told, loaded + ", found in a folder of LD_LIBRARY_PATH");
#endif
    EXPECT_EQ(trace.calls().size(), 1U) << "a call made by the search";
}

TEST(DeviceLibraryTest, PassesTheCallersReferenceByAddress) {
    SimTrace trace;
    DeviceRef ref;
    DeviceLibrary::InitJovLibraries();
    DeviceLibrary::OpenFirstJovDevice(ref);
    DeviceLibrary::SetISink(ref, 1, 1, 15);
    DeviceLibrary::SetDataBit(ref, 1, 1, 0);
    DeviceLibrary::CloseJovDevice(ref);

    const auto calls = trace.calls();
    ASSERT_EQ(calls.size(), 5U);
    // Starts at 1 because call 0, InitJovLibraries, takes no reference. Comparing addresses
    // catches a binding that hands the library a copy of the caller's object.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].ref, testsupport::traceAddress(&ref)) << calls[i].call;
    }
}

TEST(DeviceLibraryTest, ArgumentsArriveWithTheirKindsAndValues) {
    SimTrace trace;
    DeviceRef ref;
    DeviceLibrary::InitJovLibraries();
    DeviceLibrary::OpenFirstJovDevice(ref);
    // Extremes of each kind: a byte above 127 must not arrive negative, and a
    // 16-bit value must keep its sign.
    DeviceLibrary::SetISink(ref, 7, 6, 15);
    // Read as signed bytes these would arrive as -1, -2 and -3; being distinct, they also show
    // swapped arguments. The trace is expected to hold the call whatever its result.
    DeviceLibrary::SetISink(ref, 255, 254, 253);
    // Widened without its sign, -1 would be traced as 65535.
    DeviceLibrary::SetDataBit(ref, 2, 3, -1);
    DeviceLibrary::SetDataBit(ref, 3, 2, std::numeric_limits<std::int16_t>::min());
    DeviceLibrary::SetDataBit(ref, 4, 1, std::numeric_limits<std::int16_t>::max());

    EXPECT_THAT(trace.signatures(),
                ElementsAre("InitJovLibraries()", "OpenFirstJovDevice()", "SetISink(7,6,15)",
                            "SetISink(255,254,253)", "SetDataBit(2,3,-1)", "SetDataBit(3,2,-32768)",
                            "SetDataBit(4,1,32767)"));
}

TEST(DeviceLibraryTest, ReturnsTheLibrarysResults) {
    SimTrace trace;
    DeviceRef ref;
    // Has to precede the open: the same call on the same reference returns 0 at the end, once the
    // device has been opened.
    EXPECT_EQ(DeviceLibrary::CloseJovDevice(ref), 3); // never opened
    EXPECT_EQ(DeviceLibrary::InitJovLibraries(), 0);
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(ref), 0);
    EXPECT_EQ(DeviceLibrary::SetISink(ref, 8, 0, 15), 4); // port out of range
    EXPECT_EQ(DeviceLibrary::CloseJovDevice(ref), 0);
}

} // namespace

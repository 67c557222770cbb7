// A device library that lacks SetDataBit: only that entry point fails.

#include "blinker/LedBlinker.h"
#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryError.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using device::DeviceRef;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The three calls before the loop succeed on the same library, so a missing entry point shows only
// when it is called itself, not when the library loads.
TEST(MissingEntryTest, TheMissingEntryRaisesAnErrorNamingItAndTheOthersWork) {
    testsupport::SimTrace trace;
    DeviceRef ref;
    EXPECT_EQ(DeviceLibrary::InitJovLibraries(), 0);
    EXPECT_EQ(DeviceLibrary::OpenFirstJovDevice(ref), 0);
    EXPECT_EQ(DeviceLibrary::SetISink(ref, 6, 5, 15), 0);
    // The second attempt shows that the error comes again at a repeated call, not just at the
    // first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DeviceLibrary::SetDataBit(ref, 0, 5, -1);
            // Records a failure without throwing or returning, so the loop still makes its second
            // attempt.
            ADD_FAILURE() << "no error raised";
        } catch (const DeviceLibraryError& error) {
            EXPECT_THAT(error.what(), HasSubstr("SetDataBit"));
            EXPECT_THAT(error.what(), HasSubstr(DeviceLibrary::fileName()));
#if defined(_WIN32)
            // What to do.
            EXPECT_THAT(error.what(),
                        HasSubstr(std::string("; it is not the maker's rakjov.dll, which has all "
                                              "five entry points: put the maker's ") +
                                  (sizeof(void*) == 8 ? "64" : "32") +
                                  "-bit rakjov.dll beside missing_entry_tests.exe or in "));
#endif
        }
    }
    // 0 shows that ref is still open after two errors; DeviceLibraryTest gets 3 for a reference
    // never opened.
    EXPECT_EQ(DeviceLibrary::CloseJovDevice(ref), 0);
    EXPECT_THAT(trace.signatures(), ElementsAre("InitJovLibraries()", "OpenFirstJovDevice()",
                                                "SetISink(6,5,15)", "CloseJovDevice()"));
}

TEST(MissingEntryTest, ABlinkerStartsAndItsFirstTickRaises) {
    testsupport::SimTrace trace;
    blinker::LedBlinker blinker;
    // Outside EXPECT_THROW: an exception from here would fail the test, so starting must not need
    // SetDataBit.
    blinker.Start();
    EXPECT_THROW(blinker.Tick(), DeviceLibraryError);
    // The call that raises leaves no trace line, so all eight came before it.
    EXPECT_EQ(trace.calls().size(), 8U);
}

} // namespace

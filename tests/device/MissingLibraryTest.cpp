// No device library on the search path, and a copy of it planted in the
// current directory, which the binding must never load.

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryError.h"
#include "support/LoaderProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using device::DeviceRef;
using testing::HasSubstr;

namespace {

#if defined(_WIN32)
constexpr const char* LoaderReason = "module could not be found";
#else
constexpr const char* LoaderReason = "cannot open shared object file";
#endif

DeviceRef ref;

struct EntryCall {
    const char* name;
    std::function<void()> call;
};

const EntryCall EntryCalls[] = {
    {"InitJovLibraries", [] { DeviceLibrary::InitJovLibraries(); }},
    {"OpenFirstJovDevice", [] { DeviceLibrary::OpenFirstJovDevice(ref); }},
    {"SetISink", [] { DeviceLibrary::SetISink(ref, 6, 5, 15); }},
    {"SetDataBit", [] { DeviceLibrary::SetDataBit(ref, 0, 5, -1); }},
    {"CloseJovDevice", [] { DeviceLibrary::CloseJovDevice(ref); }},
};

TEST(MissingLibraryTest, ThePlantedCopyIsInTheCurrentDirectory) {
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::current_path() / DeviceLibrary::fileName()))
        << "the test would prove nothing without it";
}

TEST(MissingLibraryTest, EveryEntryPointRaisesAnErrorNamingTheFileAndTheReason) {
    for (const EntryCall& entry : EntryCalls) {
        SCOPED_TRACE(entry.name);
        try {
            entry.call();
            ADD_FAILURE() << "no error raised";
        } catch (const DeviceLibraryError& error) {
            EXPECT_THAT(error.what(), HasSubstr(DeviceLibrary::fileName()));
            EXPECT_THAT(error.what(), HasSubstr(LoaderReason));
        }
        EXPECT_FALSE(testsupport::isLoaded(DeviceLibrary::fileName()));
    }
}

TEST(MissingLibraryTest, TheErrorIsARuntimeError) {
    EXPECT_THROW(DeviceLibrary::CloseJovDevice(ref), std::runtime_error);
}

} // namespace

// No device library where the loader looks, and a copy of it planted in the
// current directory, which the binding must never load.

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryError.h"
#include "support/LoaderProbe.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using device::DeviceRef;
using testing::HasSubstr;

namespace {

#if defined(_WIN32)
// ERROR_MOD_NOT_FOUND in the system's own words, which differ between
// Windows ("The specified module could not be found") and wine.
const std::string LoaderReason = testsupport::systemMessage(126) + " (error 126)";
constexpr char PathSeparator = ';';
#else
const std::string LoaderReason = "cannot open shared object file";
constexpr char PathSeparator = ':';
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

class MissingLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            std::filesystem::exists(std::filesystem::current_path() / DeviceLibrary::fileName()))
            << "no planted copy in the current directory: the cases would prove nothing";
    }
};

#if defined(_WIN32)
// The control: the standard search of Windows does load the planted copy, so
// only the binding's safe search keeps it out.
TEST_F(MissingLibraryTest, TheStandardSearchWouldLoadThePlantedCopy) {
    ASSERT_TRUE(testsupport::loadWithStandardSearch(DeviceLibrary::fileName()));
    EXPECT_EQ(testsupport::loadedPath(DeviceLibrary::fileName()),
              (std::filesystem::current_path() / DeviceLibrary::fileName()).string());
}
#endif

TEST_F(MissingLibraryTest, EveryEntryPointRaisesAnErrorNamingTheFileAndTheReason) {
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

// The standard search of Windows walks PATH as well: a folder on it is no
// safer than the current directory.
TEST_F(MissingLibraryTest, ACopyInAFolderOnThePathIsNotLoadedEither) {
    const char* path = std::getenv("PATH");
    const std::string planted = std::filesystem::current_path().string();
    testsupport::setEnvironment("PATH", (planted + PathSeparator + (path ? path : "")).c_str());
    EXPECT_THROW(DeviceLibrary::InitJovLibraries(), DeviceLibraryError);
    EXPECT_FALSE(testsupport::isLoaded(DeviceLibrary::fileName()));
}

TEST_F(MissingLibraryTest, TheErrorIsARuntimeError) {
    EXPECT_THROW(DeviceLibrary::CloseJovDevice(ref), std::runtime_error);
}

} // namespace

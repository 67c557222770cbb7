// LD_LIBRARY_PATH with an entry that the loader takes relative to the current
// directory: the binding refuses to search at all, so the copy planted in the
// current directory is never loaded, nor the simulator in the absolute entry.

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryError.h"
#include "device/LoaderSearch.h"
#include "support/LoaderProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using device::loadersearch::libraryPathSettings;
using device::loadersearch::relativeEntries;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

struct EntriesCase {
    const char* libraryPath;
    std::vector<std::string> relative;
};

// The loader's own rule: entries split at ':' and ';', an empty entry is the
// current directory, and an empty value is no search path at all.
const EntriesCase EntriesCases[] = {
    {"/opt/x:", {""}},
    {":", {"", ""}},
    {"a::b", {"a", "", "b"}},
    {":/opt/x", {""}},
    {"/opt/x;;/opt/y", {""}},
    {"/opt/x;lib", {"lib"}},
    {".", {"."}},
    {"./lib:../lib", {"./lib", "../lib"}},
    {"$LIB", {"$LIB"}},
    {"$ORIGINAL/lib", {"$ORIGINAL/lib"}},
    {"", {}},
    {"/opt/x", {}},
    {"/opt/x:/usr/local/lib", {}},
    {"$ORIGIN/../lib:${ORIGIN}", {}},
};

TEST(LoaderSearchTest, EntriesTheLoaderTakesRelativeToTheCurrentDirectory) {
    for (const EntriesCase& c : EntriesCases) {
        EXPECT_THAT(relativeEntries(c.libraryPath), ElementsAreArray(c.relative))
            << '"' << c.libraryPath << '"';
    }
}

// execve takes any strings as the environment, the same name more than once
// included; the loader takes only "NAME=value" strings of the exact name.
TEST(LoaderSearchTest, EverySettingOfTheEnvironmentInItsOrder) {
    const char* const environment[] = {
        "HOME=/root",      "LD_LIBRARY_PATH=/opt/sim", "LD_LIBRARY_PATHS=/a", "XLD_LIBRARY_PATH=/b",
        "LD_LIBRARY_PATH", "LD_LIBRARY_PATH=",         "LD_LIBRARY_PATH=a:b", nullptr,
    };
    EXPECT_THAT(libraryPathSettings(environment), ElementsAre("/opt/sim", "", "a:b"));
    const char* const none[] = {"PATH=/bin", nullptr};
    EXPECT_THAT(libraryPathSettings(none), testing::IsEmpty());
}

// Without a copy where each entry leads, the cases would prove nothing.
class SearchPathTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            std::filesystem::exists(std::filesystem::current_path() / DeviceLibrary::fileName()))
            << "no planted copy in the current directory";
        const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
        ASSERT_NE(libraryPath, nullptr);
        ASSERT_THAT(relativeEntries(libraryPath), ElementsAreArray({""})) << libraryPath;
        const std::string absolute(libraryPath, std::strcspn(libraryPath, ":"));
        ASSERT_TRUE(
            std::filesystem::exists(std::filesystem::path(absolute) / DeviceLibrary::fileName()))
            << "no simulator behind the absolute entry " << absolute;
    }
};

TEST_F(SearchPathTest, TheErrorNamesTheSettingAndTheEntryAndNothingIsLoaded) {
    device::DeviceRef ref;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            attempt == 0 ? DeviceLibrary::InitJovLibraries() : DeviceLibrary::CloseJovDevice(ref);
            ADD_FAILURE() << "no error raised";
        } catch (const DeviceLibraryError& error) {
            EXPECT_THAT(error.what(), HasSubstr("cannot load device library librakjov.so"));
            EXPECT_THAT(error.what(), HasSubstr("LD_LIBRARY_PATH"));
            EXPECT_THAT(error.what(), HasSubstr("the entry \"\""));
            EXPECT_THAT(error.what(), HasSubstr("current directory"));
        }
        EXPECT_EQ(testsupport::loadedCopies(DeviceLibrary::fileName()), 0);
    }
}

} // namespace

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

#include <unistd.h>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using device::loadersearch::currentDirectoryEntries;
using device::loadersearch::libraryPathSettings;
using device::loadersearch::relativeEntries;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

struct EntriesCase {
    std::string libraryPath;
    std::vector<std::string> relative; // the entries found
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

// Absolute entries that the loader searches as the current directory, found
// in a folder of the test's own with links in it: the current directory's
// own path is no such entry, whichever way it is written.
TEST(LoaderSearchTest, EntriesThatAreTheCurrentDirectoryUnderAnotherName) {
    const fs::path folder = fs::canonical(fs::temp_directory_path()) /
                            ("ledblinker-cwd-" + std::to_string(static_cast<long>(getpid())));
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    fs::create_directory_symlink(".", folder / "here");
    fs::create_directory_symlink("..", folder / "sub" / "up");
    fs::create_directory_symlink(folder, folder / "sub" / "back");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const std::string f = folder.string();
    const fs::path program = testsupport::programFolder();
    const std::vector<EntriesCase> cases = {
        {"/proc/self/cwd", {"/proc/self/cwd"}},
        {"/proc/self/cwd/", {"/proc/self/cwd/"}},
        {f + "/here", {f + "/here"}},
        {f + "/sub/up", {f + "/sub/up"}},
        {f + "/sub/back", {f + "/sub/back"}},
        {"/opt/x:" + f + "/here:/usr/lib", {f + "/here"}},
        {f, {}},
        {f + "/", {}},
        {f + "//", {}},
        {f + "/sub", {}},
        {f + "/sub/..", {}},
        {f + "/./sub/../", {}},
        {f + "/here/sub/..", {f + "/here/sub/.."}},
        {f + "/missing", {}},
        {"/opt/x:/usr/lib", {}},
        {"$ORIGIN:${ORIGIN}/", {}},
        {"here", {}}, // relative: refused as such
        {"", {}},
    };
    for (const EntriesCase& c : cases) {
        EXPECT_THAT(currentDirectoryEntries(c.libraryPath), ElementsAreArray(c.relative))
            << '"' << c.libraryPath << '"';
    }
    // The program's own folder, as the current directory too, is named so
    // by "$ORIGIN".
    fs::current_path(program);
    EXPECT_THAT(currentDirectoryEntries("$ORIGIN:${ORIGIN}/:/proc/self/cwd"),
                ElementsAre("/proc/self/cwd"));
    EXPECT_THAT(currentDirectoryEntries("$ORIGIN/.:$ORIGIN/../" + program.filename().string()),
                testing::IsEmpty());
    fs::current_path(before);
    fs::remove_all(folder);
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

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

#if defined(_WIN32)
#include <windows.h>
#endif

using device::DeviceLibrary;
using device::DeviceLibraryError;
using device::DeviceRef;
using testing::HasSubstr;

namespace {

#if defined(_WIN32)
// ERROR_MOD_NOT_FOUND in the system's own message, which differs between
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

#if defined(_WIN32)
// What to do, in the error and in the search as told: the folders searched,
// in order, and where the maker's DLL of this program's bitness goes, in the
// system's own answers for its folders (IsWow64Process, apart from the
// binding's way).
struct Folders {
    std::string program = testsupport::programFolder().string();
    std::string system;
    std::string where;
    Folders() {
        char folder[MAX_PATH];
        system.assign(folder, GetSystemDirectoryA(folder, MAX_PATH));
        BOOL wow64 = FALSE;
        IsWow64Process(GetCurrentProcess(), &wow64);
        const std::string bits = sizeof(void*) == 8 ? "64" : "32";
        const std::string name = wow64 ? "SysWOW64" : "System32";
        const std::string ofItsBitness =
            wow64 ? std::string(folder, GetSystemWow64DirectoryA(folder, MAX_PATH)) : system;
        where = "put the maker's " + bits +
                "-bit rakjov.dll beside missing_library_tests.exe or in " + name +
                ", the system folder of " + bits + "-bit programs" +
                (wow64 ? " on 64-bit Windows" : "") + " (" + ofItsBitness + "); copying into " +
                name + " needs an administrator";
    }
};

TEST_F(MissingLibraryTest, TheErrorSaysWhereTheSearchLookedAndWhereTheDllGoes) {
    const Folders folders;
    try {
        DeviceLibrary::InitJovLibraries();
        ADD_FAILURE() << "no error raised";
    } catch (const DeviceLibraryError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr(LoaderReason + "; searched, in order: " + folders.program +
                              " (beside missing_library_tests.exe), " + folders.system +
                              " (the system folder); " + folders.where));
    }
    EXPECT_EQ(DeviceLibrary::whatTheSearchFinds(),
              "none found: rakjov.dll is neither beside missing_library_tests.exe (" +
                  folders.program + ") nor in the system folder (" + folders.system + "); " +
                  folders.where);
}
#else
// Valgrind puts a folder of its own on the search path.
TEST_F(MissingLibraryTest, TheSearchAsToldFindsNoneAndNotThePlantedCopy) {
    EXPECT_EQ(DeviceLibrary::whatTheSearchFinds(),
              std::getenv("LD_LIBRARY_PATH")
                  ? "none found: librakjov.so is in no folder of LD_LIBRARY_PATH, nor in the "
                    "loader's cache or a system library folder"
                  : "none found: librakjov.so is neither in the loader's cache nor in a system "
                    "library folder, and LD_LIBRARY_PATH is not set");
    EXPECT_FALSE(testsupport::isLoaded(DeviceLibrary::fileName()));
}
#endif

TEST_F(MissingLibraryTest, TheErrorIsARuntimeError) {
    EXPECT_THROW(DeviceLibrary::CloseJovDevice(ref), std::runtime_error);
}

} // namespace

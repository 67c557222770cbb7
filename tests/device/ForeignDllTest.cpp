// Windows: a rakjov.dll beside the program that the loader cannot take, of
// the other architecture or no DLL at all. The loader's own message names
// neither the file nor why ("Bad EXE format for %1"), so the binding's error
// names the file found and what it is, and leaves no insert unfilled.

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryError.h"
#include "support/LoaderProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using testing::HasSubstr;
using testing::Not;

namespace {

namespace fs = std::filesystem;

constexpr bool Is32Bit = sizeof(void*) == 4;
// The start of what the error says to do.
const std::string WhereItGoes = std::string("put the maker's ") + (Is32Bit ? "32" : "64") +
                                "-bit rakjov.dll beside foreign_dll_tests.exe or in ";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The simulator with the machine field of its PE header changed, which is
// what the loader reads before it refuses a DLL of another machine.
std::string simulatorFor(const fs::path& simulator, std::uint16_t machine) {
    std::string content = readFile(simulator);
    std::uint32_t peHeader = 0;
    std::memcpy(&peHeader, content.data() + 0x3c, sizeof peHeader);
    if (content.compare(peHeader, 4, std::string("PE\0\0", 4)) != 0) {
        ADD_FAILURE() << simulator << " has no PE header";
        return content;
    }
    content[peHeader + 4] = static_cast<char>(machine & 0xff);
    content[peHeader + 5] = static_cast<char>(machine >> 8);
    return content;
}

struct DllCase {
    const char* name;
    std::string content;
    const char* what;
};

class ForeignDllTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_THAT(readFile(simulator).substr(0, 2), "MZ") << simulator;
        fs::remove(beside); // left over from a run that crashed
    }

    void TearDown() override { fs::remove(beside); }

    // Written whole under another name first, as a copy would arrive.
    void place(const std::string& content) {
        const fs::path partial = beside.string() + ".partial";
        std::ofstream(partial, std::ios::binary) << content;
        fs::rename(partial, beside);
    }

    // The simulator of this build's architecture, out of the search's way.
    const fs::path simulator = testsupport::programFolder() / "source" / DeviceLibrary::fileName();
    const fs::path beside = testsupport::programFolder() / DeviceLibrary::fileName();
};

TEST_F(ForeignDllTest, TheErrorNamesTheFileFoundAndWhatItIs) {
    const DllCase cases[] = {
        {"the other architecture", simulatorFor(simulator, Is32Bit ? 0x8664 : 0x14c),
         Is32Bit ? "a 64-bit DLL; this is the 32-bit program"
                 : "a 32-bit DLL; this is the 64-bit program"},
        {"another machine", simulatorFor(simulator, 0xaa64),
         Is32Bit ? "a DLL for ARM64 (machine 0xaa64); this program is for x86 (machine 0x14c)"
                 : "a DLL for ARM64 (machine 0xaa64); this program is for x64 (machine 0x8664)"},
        {"an empty file", "", "empty, not a DLL"},
        {"a text file", "rakjov.dll: the maker's library goes here\r\n",
         "not a DLL (no PE header)"},
    };
    for (const DllCase& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.content);
        try {
            DeviceLibrary::InitJovLibraries();
            ADD_FAILURE() << "no error raised";
        } catch (const DeviceLibraryError& error) {
            const std::string message = error.what();
            EXPECT_THAT(message, HasSubstr("cannot load device library rakjov.dll: "));
            EXPECT_THAT(message, HasSubstr("; found " + beside.string() + ", " + c.what));
            EXPECT_THAT(message, HasSubstr(" (error 193)")); // ERROR_BAD_EXE_FORMAT
            EXPECT_THAT(message, Not(HasSubstr("%"))) << "an insert left unfilled";
            EXPECT_THAT(message, HasSubstr(WhereItGoes));
        }
        const std::string told = DeviceLibrary::whatTheSearchFinds();
        EXPECT_THAT(told, HasSubstr(beside.string() +
                                    ", beside foreign_dll_tests.exe, which the "
                                    "loader cannot take: " +
                                    c.what));
        EXPECT_THAT(told, HasSubstr(WhereItGoes));
        EXPECT_FALSE(testsupport::isLoaded(DeviceLibrary::fileName()));
    }
}

} // namespace

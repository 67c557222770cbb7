// A device library of another ELF class, and one of another machine, where
// the loader looks: it passes over both in silence, or names only the bare
// file name, so the binding's error names each file and why.

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryError.h"
#include "support/LoaderProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <elf.h>

using device::DeviceLibrary;
using device::DeviceLibraryError;
using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// A copy of the simulator with some header bytes changed, which is all the
// loader looks at before it passes over a file. Written whole under another
// name first, so that a test running beside this one never sees half a file.
void writeAltered(const fs::path& path, std::size_t offset, const std::string& bytes) {
    std::ifstream in(LEDBLINKER_SIMULATOR, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(content.size(), offset + bytes.size());
    content.replace(offset, bytes.size(), bytes);
    fs::create_directories(path.parent_path());
    const fs::path partial = path.string() + "." + std::to_string(::getpid());
    std::ofstream(partial, std::ios::binary) << content;
    fs::rename(partial, path);
}

class ForeignLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        writeAltered(classFile, EI_CLASS, std::string(1, ELFCLASS32));
        // e_machine, little-endian: AArch64.
        writeAltered(machineFile, EI_NIDENT + 2, std::string{char(EM_AARCH64), 0});
        // Where the loader looks first: valgrind adds a folder of its own
        // behind them.
        const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
        ASSERT_NE(libraryPath, nullptr);
        const std::string folders =
            classFile.parent_path().string() + ":" + machineFile.parent_path().string();
        ASSERT_EQ(std::string(libraryPath).substr(0, folders.size()), folders);
    }

    const fs::path folder{LEDBLINKER_FOREIGN_DIR};
    const fs::path classFile = folder / "class" / DeviceLibrary::fileName();
    const fs::path machineFile = folder / "machine" / DeviceLibrary::fileName();
};

TEST_F(ForeignLibraryTest, TheErrorNamesEachFilePassedOverWithItsReason) {
    try {
        DeviceLibrary::InitJovLibraries();
        ADD_FAILURE() << "no error raised";
    } catch (const DeviceLibraryError& error) {
        const std::string message = error.what();
        EXPECT_THAT(message, HasSubstr("cannot load device library librakjov.so: "));
        EXPECT_THAT(message,
                    HasSubstr(classFile.string() + ": wrong ELF class: ELFCLASS32 (this program is "
                                                   "ELFCLASS64)"));
        EXPECT_THAT(message, HasSubstr(machineFile.string() +
                                       ": built for machine 183 (AArch64), this program for 62 "
                                       "(x86-64)"));
        EXPECT_LT(message.find(classFile.string()), message.find(machineFile.string()))
            << "in the loader's order";
    }
    EXPECT_EQ(testsupport::loadedCopies(DeviceLibrary::fileName()), 0);
}

} // namespace

// The calls that the trace lost last, when no call comes after them to carry
// their count: the count is tried once more as the simulator is unloaded or
// the process ends, and what still cannot be written is said on standard
// error. The trace cannot be written while its folder is missing; it is made,
// or not, just before the end. Each case ends a process of its own.

#include "device/DeviceLibrary.h"
#include "device/EntryPoints.h"
#include "support/LoaderProbe.h"
#include "support/SimTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using device::DeviceLibrary;
using device::DeviceRef;
using device::Entry;
using testsupport::TraceCall;

namespace fs = std::filesystem;

namespace {

constexpr int Calls = 5;

// Init, open, two data calls and the close, through the binding as the
// program makes them.
void callsThroughTheBinding() {
    DeviceRef ref;
    DeviceLibrary::InitJovLibraries();
    DeviceLibrary::OpenFirstJovDevice(ref);
    DeviceLibrary::SetDataBit(ref, 0, 5, -1);
    DeviceLibrary::SetDataBit(ref, 0, 5, 0);
    DeviceLibrary::CloseJovDevice(ref);
}

// The simulator loaded by its file name and unloaded again, which the
// binding never does.
class LoadedSimulator {
public:
    LoadedSimulator() {
#if defined(_WIN32)
        handle_ = LoadLibraryExW(L"rakjov.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
#else
        handle_ = dlopen(DeviceLibrary::fileName(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    LoadedSimulator(const LoadedSimulator&) = delete;
    LoadedSimulator& operator=(const LoadedSimulator&) = delete;

    bool loaded() const {
        return handle_ != nullptr;
    }

    // The same calls as through the binding.
    void call() const {
        DeviceRef ref;
        entry<Entry::InitJovLibraries>()();
        entry<Entry::OpenFirstJovDevice>()(&ref);
        entry<Entry::SetDataBit>()(&ref, 0, 5, -1);
        entry<Entry::SetDataBit>()(&ref, 0, 5, 0);
        entry<Entry::CloseJovDevice>()(&ref);
    }

    bool unload() {
#if defined(_WIN32)
        return FreeLibrary(handle_) != 0;
#else
        return dlclose(handle_) == 0;
#endif
    }

private:
    template <Entry E> device::EntryFn<E> entry() const {
        const std::string name(device::entryName(E));
#if defined(_WIN32)
        return reinterpret_cast<device::EntryFn<E>>(
            reinterpret_cast<void*>(GetProcAddress(handle_, name.c_str())));
#else
        return reinterpret_cast<device::EntryFn<E>>(dlsym(handle_, name.c_str()));
#endif
    }

#if defined(_WIN32)
    HMODULE handle_;
#else
    void* handle_;
#endif
};

enum class Ending { Unload, Exit };

struct EndCase {
    const char* name;
    Ending ending;
    bool roomAtTheEnd; // the folder is made just before the end
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class TraceEndTest : public testing::TestWithParam<EndCase> {
protected:
    // A folder named after the case and the build, not the process: on
    // Windows the case runs again from its start in the process that ends.
    TraceEndTest() {
        const std::size_t build = std::hash<std::string>{}(testsupport::programFolder().string());
        dir_ =
            fs::temp_directory_path() / ("ledblinker-TraceEndTest-" + std::string(GetParam().name) +
                                         "-" + std::to_string(build));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        testsupport::setEnvironment("RAKJOV_SIM_TRACE", trace().string().c_str());
    }
    ~TraceEndTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path folder() const { return dir_ / "missing"; }
    fs::path trace() const { return folder() / "trace"; }

private:
    fs::path dir_;
};

// The process ends without running anything more of the library's: what is
// in the trace by then was written as it was unloaded.
[[noreturn]] void endAtOnce() {
    std::_Exit(0);
}

TEST_P(TraceEndTest, TheLastCallsLostAreCountedOrSaidOnStandardError) {
    const EndCase& c = GetParam();
    const auto makeRoom = [&] {
        if (c.roomAtTheEnd) {
            fs::create_directories(folder());
        }
    };
    const char* said = c.roomAtTheEnd ? "cannot open trace file"
                                      : "5 calls are missing from trace file .*, and so is their "
                                        "count";
    if (c.ending == Ending::Unload) {
        EXPECT_EXIT(
            {
                LoadedSimulator simulator;
                if (simulator.loaded()) {
                    simulator.call();
                    makeRoom();
                    simulator.unload();
                }
                endAtOnce();
            },
            testing::ExitedWithCode(0), said);
    } else {
        EXPECT_EXIT(
            {
                callsThroughTheBinding();
                makeRoom();
                std::exit(0);
            },
            testing::ExitedWithCode(0), said);
    }

    if (!c.roomAtTheEnd) {
        EXPECT_FALSE(fs::exists(trace()));
        return;
    }
    const std::vector<TraceCall> got = testsupport::readTrace(trace());
    ASSERT_EQ(got.size(), 1U) << "the count alone";
    EXPECT_TRUE(got[0].isLostLines());
    EXPECT_EQ(got[0].lostLines, Calls);
}

INSTANTIATE_TEST_SUITE_P(Ends, TraceEndTest,
                         testing::Values(EndCase{"Unloaded", Ending::Unload, true},
                                         EndCase{"UnloadedWithoutRoom", Ending::Unload, false},
                                         EndCase{"ProcessEnded", Ending::Exit, true},
                                         EndCase{"ProcessEndedWithoutRoom", Ending::Exit, false}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace

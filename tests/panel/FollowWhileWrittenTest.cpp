// The real follower on the real simulator's trace while another program
// writes it as fast as it can: reads land in the middle of the writer's
// lines, and every line the follower hands on must be one the writer wrote,
// whole, once, in order.

#include "panel/TraceFollower.h"
#include "support/LoaderProbe.h"
#include "support/SimTrace.h"
#include "tests/panel/WatchNotice.h"
#include "trace/TraceLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

using panel::TraceFollower;

namespace fs = std::filesystem;

namespace {

// Every line handed on, and where each read that handed some on ended.
class Collected : public TraceFollower::Reader {
public:
    void onRestart() override { ++restarts; }
    void onLines(std::span<const std::string_view> got,
                 std::span<const trace::TraceLine>) override {
        lines.insert(lines.end(), got.begin(), got.end());
        readEnds.push_back(follower->offset());
    }
    void onFollowingChanged(bool) override {}

    const TraceFollower* follower = nullptr;
    int restarts = 0;
    std::vector<std::string> lines;
    std::vector<std::int64_t> readEnds;
};

// The writer, running; its exit status once ended.
class Writer {
public:
    explicit Writer(int calls) {
        const std::string count = std::to_string(calls);
#ifdef _WIN32
        std::wstring line = L"\"" + testsupport::besideThisProgram("panel_fast_writer").wstring() +
                            L"\" " + fs::path(count).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_)) {
            throw std::runtime_error("cannot start the writer");
        }
#else
        const std::string program = testsupport::besideThisProgram("panel_fast_writer").string();
        std::array<char*, 3> argv{const_cast<char*>(program.c_str()),
                                  const_cast<char*>(count.c_str()), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start the writer");
        }
#endif
    }
    ~Writer() {
        wait();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool hasEnded() {
#ifdef _WIN32
        return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
#else
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid_ == 0;
#endif
    }
    int wait() {
#ifdef _WIN32
        if (process_.hProcess) {
            WaitForSingleObject(process_.hProcess, INFINITE);
            DWORD status = 0;
            GetExitCodeProcess(process_.hProcess, &status);
            status_ = static_cast<int>(status);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
            process_ = {};
        }
#else
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = 0;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
#endif
        return status_;
    }

private:
#ifdef _WIN32
    PROCESS_INFORMATION process_{};
#else
    pid_t pid_ = 0;
#endif
    int status_ = -1;
};

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// How far behind the writer the follower lets itself fall before it reads on:
// none, as a panel that keeps up; or more than a slice, so that it catches up
// a slice at a time, reading ahead, while the writer goes on.
struct Lag {
    const char* what;
    std::int64_t bytes;
};
constexpr std::array Lags{Lag{"keeping up", 0}, Lag{"catching up", std::int64_t{2} << 20}};

#ifdef _WIN32
// Under wine each call and each look costs round trips to the wine server:
// fewer calls, whose lines are still more than twice the lag.
constexpr int Calls = 40000;
#else
constexpr int Calls = 200000;
#endif

TEST(FollowWhileWrittenTest, HandsOnEveryLineWholeWhileTheSimulatorWritesFast) {
    for (const Lag& lag : Lags) {
        SCOPED_TRACE(lag.what);
        const testsupport::SimTrace trace;
        Collected collected;
        TraceFollower follower(trace.path().string(), collected);
        collected.follower = &follower;
        follower.look();

        Writer writer(Calls);
        while (!writer.hasEnded()) {
            std::error_code error;
            if (lag.bytes > 0 &&
                static_cast<std::int64_t>(fs::file_size(trace.path(), error)) - follower.offset() <
                    lag.bytes) {
                continue;
            }
            // The panel's loop at its busiest: the watch's notice taken when
            // there is one, and a look at the file in between.
            for (bool more = watchHasNotice(follower, 0) ? follower.wake() : follower.look(); more;
                 more = follower.look()) {
            }
        }
        ASSERT_EQ(writer.wait(), 0);
        while (follower.look()) {
        }

        const std::vector<std::string> written = linesOf(trace.path());
        ASSERT_EQ(written.size(), static_cast<std::size_t>(Calls));
        for (const std::string& line : written) {
            ASSERT_TRUE(std::holds_alternative<trace::TraceCall>(trace::readLine(line))) << line;
        }
        EXPECT_EQ(collected.restarts, 1);
        ASSERT_EQ(collected.lines.size(), written.size());
        for (std::size_t n = 0; n < written.size(); ++n) {
            ASSERT_EQ(collected.lines[n], written[n]) << "line " << n;
        }

        // How many reads ended inside a line: the case looked at.
        std::ifstream in(trace.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        int torn = 0;
        for (const std::int64_t end : collected.readEnds) {
            torn += end > 0 && text[static_cast<std::size_t>(end - 1)] != '\n';
        }
        std::cout << lag.what << ": " << collected.readEnds.size() << " reads, " << torn
                  << " ending inside a line\n";
    }
}

} // namespace

// Two programs on one trace at the same time, on Linux and on Windows: each
// line goes out whole, in one piece, between the other's. On Windows an
// appended write is a seek to the end and a write, which another program's
// write can come between.

#include "support/LoaderProbe.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

using testsupport::SimTrace;
using testsupport::TraceCall;

namespace fs = std::filesystem;

namespace {

// Runs the programs, each with its arguments, at once; their exit statuses.
std::vector<int> runAll(const std::vector<std::vector<std::string>>& commands) {
    // The statuses come in the order of the commands, not of the programs' ends, as the loops
    // below wait in the order of starting.
    std::vector<int> statuses;
#if defined(_WIN32)
    std::vector<PROCESS_INFORMATION> running;
    for (const auto& command : commands) {
        std::wstring line;
        for (const std::string& word : command) {
            // The quotes keep a word with spaces as one argument. They add no escapes, so a word
            // must hold no quote and not end in a backslash.
            line += L"\"" + fs::path(word).wstring() + L"\" ";
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            throw std::runtime_error("cannot start " + command[0]);
        }
        running.push_back(process);
    }
    for (const PROCESS_INFORMATION& process : running) {
        // Waiting begins only once every program runs: sim_caller waits for the other's name, so
        // one run to its end before the next starts would exit with 3.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        statuses.push_back(static_cast<int>(status));
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    std::vector<pid_t> running;
    for (const auto& command : commands) {
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        // argv[0] must be a full path, as posix_spawn does not search PATH. The programs get this
        // process's environment, as they also do on Windows through the null environment argument.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start " + command[0]);
        }
        running.push_back(pid);
    }
    for (pid_t pid : running) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by a signal gives 128 plus its number, so 137 for SIGKILL (9), and never
        // passes for a 0.
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
#endif
    return statuses;
}

TEST(SharedTraceTest, TwoProgramsWritingAtOnceLeaveEveryLineWhole) {
    // The init, the open and the close count too: 3 + 2997 data calls.
    constexpr int Calls = 3000; // each
    const SimTrace trace;
    // The folder must exist before the callers start, as each puts a file in it. Their names must
    // differ, or the folder would never hold two.
    const fs::path ready = trace.path().string() + ".ready";
    fs::create_directories(ready);
    const std::string calls = std::to_string(Calls);
    const std::string caller = testsupport::besideThisProgram("sim_caller").string();
    const std::vector<int> statuses = runAll(
        {{caller, calls, ready.string(), "first"}, {caller, calls, ready.string(), "second"}});
    fs::remove_all(ready);
    EXPECT_THAT(statuses, testing::ElementsAre(0, 0));

    std::ifstream in(trace.path(), std::ios::binary);
    std::vector<std::string> torn;
    std::int64_t traced = 0;
    std::int64_t lost = 0;
    for (std::string line; std::getline(in, line);) {
        try {
            const TraceCall call = testsupport::parseTraceLine(line);
            if (call.isLostLines()) {
                // One such line stands for several calls, so its number is added, not 1.
                lost += call.lostLines;
            } else {
                ++traced;
            }
        } catch (const std::runtime_error&) {
            torn.push_back(line);
        }
    }
    EXPECT_THAT(torn, testing::IsEmpty()) << "lines torn into each other";
    // A torn line is in neither sum, so it leaves the total short of 6000 as well.
    EXPECT_EQ(traced + lost, 2 * Calls) << "every call is in the trace or counted as lost";
}

} // namespace

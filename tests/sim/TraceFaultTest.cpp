// The simulator's trace on files that fail: a pipe whose reader goes away, a
// FIFO with no reader or one that stops reading, a file size limit, a full
// device. The library must never kill, block or confuse the program it is
// loaded into: each case runs in a child process of its own, which a signal
// would end and a blocked call would hold past its time.

#include "device/DeviceLibrary.h"
#include "support/SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using device::DeviceLibrary;
using device::DeviceRef;
using testing::HasSubstr;
using testsupport::readTrace;
using testsupport::TraceCall;

namespace fs = std::filesystem;

namespace {

// What a child reports through its exit status.
enum ChildFault : int {
    CallFailed = 10,
    MaskChanged = 11,
    HandlerRan = 12,
    HandlerLost = 13,
    SignalPending = 14,
    SetupFailed = 15,
    NoSmallDisk = 16,
};

// The simulator's answer to a reference not open, as docs/simulator.md gives it.
constexpr std::int32_t NotOpen = 3;

void require(bool ok, ChildFault fault) {
    if (!ok) {
        _exit(fault);
    }
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGKILL ? " (blocked past its time)" : "");
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Init, open, data calls, and the close: calls in all. What the trace took is
// collected before the close and after it. On a device shared with another
// thread, the close may find it closed already.
void blinkMany(int calls, const std::function<void()>& collect, bool shared = false) {
    require(DeviceLibrary::InitJovLibraries() == 0, CallFailed);
    DeviceRef ref;
    require(DeviceLibrary::OpenFirstJovDevice(ref) == 0, CallFailed);
    for (int k = 3; k < calls; ++k) {
        require(DeviceLibrary::SetDataBit(ref, 0, 5, k % 2 ? -1 : 0) == 0, CallFailed);
    }
    collect();
    const std::int32_t closed = DeviceLibrary::CloseJovDevice(ref);
    require(closed == 0 || (shared && closed == NotOpen), CallFailed);
    collect();
}

std::string drain(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Calls in the trace, and calls it counts as lost.
struct Tally {
    std::int64_t calls = 0;
    std::int64_t lost = 0;
};

Tally tally(const std::vector<TraceCall>& lines) {
    Tally t;
    for (const TraceCall& line : lines) {
        if (line.isLostLines()) {
            t.lost += line.lostLines;
        } else {
            ++t.calls;
        }
    }
    return t;
}

// A folder of the test's own, and children that run the calls.
class TraceFaultTest : public testing::Test {
protected:
    TraceFaultTest() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir_ = fs::temp_directory_path() /
               ("ledblinker-" + name + "-" + std::to_string(static_cast<int>(getpid())));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~TraceFaultTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path at(const char* name) const { return dir_ / name; }

    // Runs body in a child with RAKJOV_SIM_TRACE set to trace; a child still
    // running after 10 s is killed. Its standard error is a pipe, which no
    // file size limit cuts.
    int inChild(const fs::path& trace, const std::function<void()>& body) {
        int errors[2];
        if (pipe(errors) != 0) {
            return -1;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            require(dup2(errors[1], STDERR_FILENO) >= 0, SetupFailed);
            testsupport::setEnvironment("RAKJOV_SIM_TRACE", trace.c_str());
            try {
                body();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(SetupFailed);
            }
            _exit(0);
        }
        close(errors[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fcntl(errors[0], F_SETFL, O_NONBLOCK);
        errors_ = drain(errors[0]);
        close(errors[0]);
        return status;
    }

    // How the child ended, and what it said.
    std::string ended(int status) const { return describe(status) + "\n" + errors_; }
    const std::string& errors() const { return errors_; }

    // The child's standard error, which must report the trace's fault once.
    void expectReportedOnce(const std::string& what) const {
        EXPECT_THAT(errors_, HasSubstr(what));
        EXPECT_EQ(errors_.find("rakjov simulator"), errors_.rfind("rakjov simulator"))
            << "reported once: " << errors_;
    }

private:
    fs::path dir_;
    std::string errors_;
};

void fiveCalls() {
    DeviceRef ref;
    require(DeviceLibrary::OpenFirstJovDevice(ref) == 0, CallFailed);
    require(DeviceLibrary::SetDataBit(ref, 0, 5, -1) == 0, CallFailed);
    require(DeviceLibrary::SetDataBit(ref, 0, 5, 0) == 0, CallFailed);
    require(DeviceLibrary::SetDataBit(ref, 0, 5, -1) == 0, CallFailed);
    require(DeviceLibrary::CloseJovDevice(ref) == 0, CallFailed);
}

// A terminal hands on what was written a moment later: read until it has
// been quiet for a while.
std::string drainQuiet(int fd) {
    std::string got;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
        const std::string more = drain(fd);
        if (more.empty()) {
            break;
        }
        got += more;
    }
    return got;
}

void save(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
}

// How the trace stops taking lines: its pipe's reader goes away (SIGPIPE), or
// the process's file size limit is reached (SIGXFSZ).
enum class Fault { FifoReaderGone, StdoutReaderGone, FileSizeLimit };

struct SignalCase {
    const char* name;
    Fault fault;
    bool hostHandlers; // the host program has handlers of its own
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

volatile std::sig_atomic_t handled = 0;
void countSignal(int) {
    handled = handled + 1;
}

bool hasHandler(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler == countSignal;
}

class TraceSignalTest : public TraceFaultTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(TraceSignalTest, NoSignalReachesTheProgramAndTheCallsGoOn) {
    const SignalCase& c = GetParam();
    const fs::path trace = c.fault == Fault::StdoutReaderGone ? fs::path("/dev/stdout")
                           : c.fault == Fault::FifoReaderGone ? at("fifo")
                                                              : at("trace");
    if (c.fault == Fault::FifoReaderGone) {
        ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    }
    const int status = inChild(trace, [&] {
        if (c.hostHandlers) {
            struct sigaction action {};
            action.sa_handler = countSignal;
            sigaction(SIGPIPE, &action, nullptr);
            sigaction(SIGXFSZ, &action, nullptr);
        }
        int reader = -1;
        if (c.fault == Fault::FifoReaderGone) {
            reader = open(trace.c_str(), O_RDONLY | O_NONBLOCK);
        } else if (c.fault == Fault::StdoutReaderGone) {
            int ends[2];
            require(pipe(ends) == 0 && dup2(ends[1], STDOUT_FILENO) >= 0 &&
                        fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0,
                    SetupFailed);
            close(ends[1]);
            reader = ends[0];
        }
        require(c.fault == Fault::FileSizeLimit || reader >= 0, SetupFailed);
        sigset_t maskBefore;
        pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);

        require(DeviceLibrary::InitJovLibraries() == 0, CallFailed);
        if (reader >= 0) {
            require(drain(reader).find("InitJovLibraries") != std::string::npos, SetupFailed);
            close(reader);
        } else {
            // Below what the file holds: every write now goes past the limit.
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1;
            require(setrlimit(RLIMIT_FSIZE, &limit) == 0, SetupFailed);
        }
        fiveCalls();

        sigset_t maskAfter;
        pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
        require(sigismember(&maskBefore, SIGPIPE) == sigismember(&maskAfter, SIGPIPE) &&
                    sigismember(&maskBefore, SIGXFSZ) == sigismember(&maskAfter, SIGXFSZ),
                MaskChanged);
        sigset_t pending;
        sigpending(&pending);
        require(!sigismember(&pending, SIGPIPE) && !sigismember(&pending, SIGXFSZ), SignalPending);
        if (c.hostHandlers) {
            require(handled == 0, HandlerRan);
            require(hasHandler(SIGPIPE) && hasHandler(SIGXFSZ), HandlerLost);
            // The program's own signals still reach it.
            raise(SIGPIPE);
            require(handled == 1, HandlerLost);
        }
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);
    expectReportedOnce("cannot write trace file " + trace.string());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TraceSignalTest,
    testing::Values(SignalCase{"FifoReaderGone", Fault::FifoReaderGone, false},
                    SignalCase{"FifoReaderGoneWithHandlers", Fault::FifoReaderGone, true},
                    SignalCase{"StdoutReaderGone", Fault::StdoutReaderGone, false},
                    SignalCase{"FileSizeLimit", Fault::FileSizeLimit, false},
                    SignalCase{"FileSizeLimitWithHandlers", Fault::FileSizeLimit, true}),
    [](const auto& param) { return std::string(param.param.name); });

// A FIFO that nobody reads yet: the calls go on at once, and the trace is
// opened at the first call after a reader came, which first learns how many
// lines it missed.
TEST_F(TraceFaultTest, AFifoWithNoReaderBlocksNothingAndIsOpenedWhenOneComes) {
    const fs::path fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int status = inChild(fifo, [&] {
        require(DeviceLibrary::InitJovLibraries() == 0, CallFailed);
        fiveCalls();
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        require(reader >= 0, SetupFailed);
        DeviceRef ref;
        require(DeviceLibrary::OpenFirstJovDevice(ref) == 0, CallFailed);
        save(at("got"), drain(reader));
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);
    expectReportedOnce("cannot open trace file " + fifo.string());
    const std::vector<TraceCall> got = readTrace(at("got"));
    ASSERT_EQ(got.size(), 2U);
    EXPECT_TRUE(got[0].isLostLines());
    EXPECT_EQ(got[0].lostLines, 6);
    EXPECT_EQ(got[1].call, "OpenFirstJovDevice");
    EXPECT_LE(got[0].tNs, got[1].tNs);
}

// A reader that stops reading: once its pipe is full the lines are dropped,
// never waited for, and counted; no line is torn.
TEST_F(TraceFaultTest, AFullPipeBlocksNothingAndTheLostLinesAreCounted) {
    constexpr int Calls = 3000; // well past a 64 KiB pipe
    const fs::path fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int status = inChild(fifo, [&] {
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        require(reader >= 0, SetupFailed);
        blinkMany(Calls, [&] { save(at("got"), drain(reader)); });
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);
    expectReportedOnce("cannot write trace file " + fifo.string());
    const std::vector<TraceCall> got = readTrace(at("got"));
    ASSERT_GE(got.size(), 3U);
    ASSERT_TRUE(got[got.size() - 2].isLostLines());
    EXPECT_GT(got[got.size() - 2].lostLines, 0);
    const Tally t = tally(got);
    EXPECT_EQ(t.calls + t.lost, Calls) << "every call is either in the trace or counted as lost";
    EXPECT_EQ(got.back().call, "CloseJovDevice");
}

// A file that takes only part of a line (the file size limit here, a full
// disk alike): the part is taken back, the calls made meanwhile are counted,
// and when writing works again the count comes first and every line is whole.
// A file with room for a count but not for the call after it gets no count on
// its own: the gap, once over, has one count, written with the call that ends
// it. The program ignores SIGXFSZ, as programs that handle full files do.
struct RoomCase {
    const char* name;
    std::vector<rlim_t> rooms; // bytes left in the file at each call
};

void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.name;
}

class TraceRoomTest : public TraceFaultTest, public testing::WithParamInterface<RoomCase> {};

TEST_P(TraceRoomTest, APartLineIsTakenBackAndTheLostLinesAreCounted) {
    const std::vector<rlim_t>& rooms = GetParam().rooms;
    const fs::path trace = at("trace");
    const int status = inChild(trace, [&] {
        signal(SIGXFSZ, SIG_IGN);
        require(DeviceLibrary::InitJovLibraries() == 0, CallFailed);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        DeviceRef ref;
        for (std::size_t k = 0; k < rooms.size(); ++k) {
            limit.rlim_cur = static_cast<rlim_t>(fs::file_size(trace)) + rooms[k];
            require(setrlimit(RLIMIT_FSIZE, &limit) == 0, SetupFailed);
            require((k == 0 ? DeviceLibrary::OpenFirstJovDevice(ref)
                            : DeviceLibrary::SetDataBit(ref, 0, 5, k % 2 ? -1 : 0)) == 0,
                    CallFailed);
        }
        limit.rlim_cur = unlimited;
        require(setrlimit(RLIMIT_FSIZE, &limit) == 0, SetupFailed);
        require(DeviceLibrary::CloseJovDevice(ref) == 0, CallFailed);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);
    expectReportedOnce("cannot write trace file " + trace.string());
    const std::vector<TraceCall> got = readTrace(trace);
    ASSERT_EQ(got.size(), 3U) << slurp(trace);
    EXPECT_EQ(got[0].call, "InitJovLibraries");
    EXPECT_TRUE(got[1].isLostLines());
    EXPECT_EQ(got[1].lostLines, static_cast<std::int64_t>(rooms.size()));
    EXPECT_EQ(got[2].call, "CloseJovDevice");
}

// A count's line is about 40 bytes, a call's over 100.
INSTANTIATE_TEST_SUITE_P(Rooms, TraceRoomTest,
                         testing::Values(RoomCase{"RoomForPartOfALine", {20, 20, 20}},
                                         RoomCase{"RoomForACountAlone", {1, 1, 60, 60}}),
                         [](const auto& param) { return std::string(param.param.name); });

// A terminal that nobody reads takes part of a line once its buffer is full,
// and what it took cannot be taken back: the next line that goes out begins
// on a line of its own, so that only the torn part is a bad line.
TEST_F(TraceFaultTest, APartLineThatCannotBeTakenBackEndsBeforeTheNextLine) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const fs::path side = ptsname(terminal);
    // Raw, so that the bytes arrive as written; held open so that the
    // terminal stays while no one else has it open.
    const int held = open(side.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(held, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(held, TCSANOW, &raw), 0);

    constexpr int Calls = 3000;
    const int status =
        inChild(side, [&] { blinkMany(Calls, [&] { save(at("got"), drainQuiet(terminal)); }); });
    close(held);
    close(terminal);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);

    std::ifstream in(at("got"));
    std::vector<TraceCall> got;
    int torn = 0;
    for (std::string line; std::getline(in, line);) {
        try {
            got.push_back(testsupport::parseTraceLine(line));
        } catch (const std::runtime_error&) {
            ++torn;
            EXPECT_EQ(line.rfind("{\"t_ns\":", 0), 0U) << "not the start of one line: " << line;
            EXPECT_EQ(line.find("{", 1), std::string::npos) << "two lines run together: " << line;
        }
    }
    EXPECT_GE(torn, 1) << "the terminal took no part line: nothing was shown";
    ASSERT_GE(got.size(), 2U);
    EXPECT_TRUE(got[got.size() - 2].isLostLines());
    const Tally t = tally(got);
    EXPECT_EQ(t.calls + t.lost, Calls)
        << "every call is in the trace or counted as lost, a torn one too";
    EXPECT_EQ(got.back().call, "CloseJovDevice");
}

// A file system of its own at path, of the given size, in a mount namespace
// of this process's own (a user namespace too, where not root), so that
// nothing outside sees it and it goes when the process ends.
bool mountSmallDisk(const fs::path& path, std::size_t bytes) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return false;
    }
    if (uid != 0) {
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    const std::string size = "size=" + std::to_string(bytes);
    // Source and type are not read here; named all the same, for valgrind.
    return mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("ledblinker-test", path.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

// Waits for the programs: whether each ended with exit status 0.
bool allEndedWell(const std::vector<pid_t>& programs) {
    bool well = true;
    for (pid_t program : programs) {
        int status = 0;
        well = waitpid(program, &status, 0) == program && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0 && well;
    }
    return well;
}

// Fills the disk that file lies on: appends until nothing more goes.
void fill(int file) {
    static const std::string block(4096, 'x');
    while (write(file, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
    }
}

// Two writers on one trace, on a full disk: a small file system that a filler
// file fills again and again, each time leaving a little room that the two
// writers race for. Neither tears the other's line nor takes back more than its
// own part, every call is in the trace or in a count, and a count comes with
// the call that ends its gap: never two counts in a row. The writers are two
// programs, or two threads of one, which share its file lock.
enum class Writers { Processes, Threads };

struct WritersCase {
    const char* name;
    Writers writers;
};

void PrintTo(const WritersCase& c, std::ostream* out) {
    *out << c.name;
}

class TwoWritersTest : public TraceFaultTest, public testing::WithParamInterface<WritersCase> {};

// Each entry point called once, so that threads that call it next find it
// bound: the binding is for one thread.
constexpr int BindingCalls = 5;
void bindEveryEntry() {
    DeviceRef ref;
    require(DeviceLibrary::InitJovLibraries() == 0 && DeviceLibrary::OpenFirstJovDevice(ref) == 0 &&
                DeviceLibrary::SetISink(ref, 0, 5, 15) == 0 &&
                DeviceLibrary::SetDataBit(ref, 0, 5, 0) == 0 &&
                DeviceLibrary::CloseJovDevice(ref) == 0,
            CallFailed);
}

TEST_P(TwoWritersTest, OnAFullDiskTheyLoseNoCallUncountedAndTearNoLine) {
    const Writers writers = GetParam().writers;
    constexpr int Calls = 5000; // each
    constexpr std::size_t Room = 8192;
    const fs::path disk = at("disk");
    fs::create_directories(disk);
    const fs::path trace = disk / "trace";
    const int status = inChild(trace, [&] {
        require(mountSmallDisk(disk, std::size_t{4} << 20), NoSmallDisk);
        int done[2];
        int go[2];
        require(pipe(done) == 0 && pipe(go) == 0, SetupFailed);
        // The last call waits for room, so that it carries the count. Of two
        // threads on the one device, the close that comes second finds it
        // closed.
        const auto write = [&] {
            blinkMany(
                Calls,
                [&, last = false]() mutable {
                    char byte = 0;
                    if (!last && (::write(done[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)) {
                        _exit(SetupFailed);
                    }
                    last = true;
                },
                writers == Writers::Threads);
        };
        std::vector<pid_t> programs;
        std::vector<std::thread> threads;
        if (writers == Writers::Threads) {
            bindEveryEntry();
            threads.emplace_back(write);
            threads.emplace_back(write);
        } else {
            for (int k = 0; k < 2; ++k) {
                const pid_t writer = fork();
                if (writer == 0) {
                    close(done[0]);
                    close(go[1]);
                    write();
                    _exit(0);
                }
                require(writer > 0, SetupFailed);
                programs.push_back(writer);
            }
        }
        const int filler = open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        require(filler >= 0 && fcntl(done[0], F_SETFL, O_NONBLOCK) == 0, SetupFailed);
        for (int finished = 0; finished < 2;) {
            fill(filler);
            const off_t size = lseek(filler, 0, SEEK_END);
            require(ftruncate(filler, size > off_t{Room} ? size - off_t{Room} : 0) == 0,
                    SetupFailed);
            char byte = 0;
            finished += read(done[0], &byte, 1) == 1 ? 1 : 0;
        }
        require(ftruncate(filler, 0) == 0 && ::write(go[1], "gg", 2) == 2, SetupFailed);
        for (std::thread& thread : threads) {
            thread.join();
        }
        require(allEndedWell(programs), CallFailed);
        fs::copy_file(trace, at("got"));
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoSmallDisk) {
        GTEST_SKIP() << "no mount namespace for a small file system of the test's own";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);

    std::ifstream in(at("got"));
    std::vector<TraceCall> got;
    std::vector<std::string> torn;
    int countsInARow = 0;
    for (std::string line; std::getline(in, line);) {
        try {
            got.push_back(testsupport::parseTraceLine(line));
        } catch (const std::runtime_error&) {
            torn.push_back(line);
            continue;
        }
        if (got.size() >= 2 && got[got.size() - 2].isLostLines() && got.back().isLostLines()) {
            ++countsInARow;
        }
    }
    EXPECT_THAT(torn, testing::IsEmpty()) << "lines torn into each other";
    EXPECT_EQ(countsInARow, 0) << "counts in a row, one of them for no gap";
    ASSERT_GE(got.size(), 2U);
    const Tally t = tally(got);
    EXPECT_GT(t.lost, 0) << "the disk was never full";
    EXPECT_EQ(t.calls + t.lost, 2 * Calls + (writers == Writers::Threads ? BindingCalls : 0))
        << "every call is either in the trace or counted as lost";
    EXPECT_EQ(got[got.size() - 1].call, "CloseJovDevice");
}

INSTANTIATE_TEST_SUITE_P(Writers, TwoWritersTest,
                         testing::Values(WritersCase{"TwoPrograms", Writers::Processes},
                                         WritersCase{"TwoThreadsOfOne", Writers::Threads}),
                         [](const auto& param) { return std::string(param.param.name); });

// Short-lived programs on a full disk, which each end while their last calls
// are lost: each counts them as it ends, once the disk has room again, or
// says on standard error that they are missing, uncounted, while it has none.
struct ShortLivedCase {
    const char* name;
    bool roomAtTheEnd;
};

void PrintTo(const ShortLivedCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortLivedWritersTest : public TraceFaultTest,
                              public testing::WithParamInterface<ShortLivedCase> {};

TEST_P(ShortLivedWritersTest, EachCountsTheCallsItLostAsItEnds) {
    const bool roomAtTheEnd = GetParam().roomAtTheEnd;
    constexpr int Writers = 20;
    constexpr int Calls = 50; // each
    const fs::path disk = at("disk");
    fs::create_directories(disk);
    const fs::path trace = disk / "trace";
    const int status = inChild(trace, [&] {
        require(mountSmallDisk(disk, std::size_t{1} << 20), NoSmallDisk);
        const int filler = open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        require(filler >= 0, SetupFailed);
        fill(filler);
        int done[2];
        int go[2];
        require(pipe(done) == 0 && pipe(go) == 0, SetupFailed);
        std::vector<pid_t> writers;
        for (int k = 0; k < Writers; ++k) {
            const pid_t writer = fork();
            if (writer == 0) {
                blinkMany(Calls, [] {});
                char byte = 0;
                require(::write(done[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1, SetupFailed);
                // As a program ends, with what the library leaves for it.
                std::exit(0);
            }
            require(writer > 0, SetupFailed);
            writers.push_back(writer);
        }
        for (int k = 0; k < Writers; ++k) {
            char byte = 0;
            require(read(done[0], &byte, 1) == 1, SetupFailed);
        }
        require(!roomAtTheEnd || ftruncate(filler, 0) == 0, SetupFailed);
        const std::string goes(Writers, 'g');
        require(::write(go[1], goes.data(), goes.size()) == Writers, SetupFailed);
        require(allEndedWell(writers), CallFailed);
        fs::copy_file(trace, at("got"));
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoSmallDisk) {
        GTEST_SKIP() << "no mount namespace for a small file system of the test's own";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);

    const std::vector<TraceCall> got = readTrace(at("got"));
    const Tally t = tally(got);
    int said = 0;
    for (std::size_t at = 0;
         (at = errors().find("calls are missing from trace file " + trace.string() +
                                 ", and so is their count: No space left on device",
                             at)) != std::string::npos;
         ++at) {
        ++said;
    }
    EXPECT_EQ(t.calls, 0) << "the disk had room during the calls";
    if (roomAtTheEnd) {
        EXPECT_EQ(got.size(), std::size_t{Writers}) << "one count for each writer";
        EXPECT_EQ(t.lost, Writers * Calls) << "every call is counted as lost";
        EXPECT_EQ(said, 0) << errors();
    } else {
        EXPECT_THAT(got, testing::IsEmpty());
        EXPECT_EQ(said, Writers) << errors();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, ShortLivedWritersTest,
                         testing::Values(ShortLivedCase{"RoomAtTheEnd", true},
                                         ShortLivedCase{"NoRoomAtTheEnd", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// A full device: every write fails; reported once, and the calls go on.
TEST_F(TraceFaultTest, AFullDeviceIsReportedOnceAndTheCallsGoOn) {
    const int status = inChild("/dev/full", [] {
        require(DeviceLibrary::InitJovLibraries() == 0, CallFailed);
        fiveCalls();
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ended(status);
    expectReportedOnce("cannot write trace file /dev/full: No space left on device");
}

} // namespace

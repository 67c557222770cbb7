// The panel's core as both panels run it, without a window: a TraceFollower
// woken as the panels' loops wake it, feeding a DeviceModel, read through
// the Presenter; on every system. A trace followed as it is written, torn,
// started again in every way a file can be written over or replaced, made
// late, and unreadable. What each panel draws of it is tested with the panel.

#include "panel/DeviceModel.h"
#include "panel/Presenter.h"
#include "panel/TraceFollower.h"
#include "tests/panel/TempFolder.h"
#include "tests/panel/TraceLines.h"
#include "tests/panel/WatchNotice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "win32/WideText.h"
#include <windows.h>
#else
#include "tests/panel/BindMount.h"
#include "tests/panel/NoFreeDescriptors.h"
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using panel::DeviceModel;
using panel::DeviceState;
using panel::Presenter;
using panel::Row;
using panel::TraceFollower;

namespace {

using namespace trace_lines;
// Declared here, they hide the system's.
using trace_lines::close;
using trace_lines::open;

std::filesystem::path fsPath(const std::string& utf8) {
    return std::u8string(utf8.begin(), utf8.end());
}

// The panel's core: what it reads goes into the model, as both panels do it.
class Core : private TraceFollower::Reader {
public:
    explicit Core(const std::string& path) : follower(path, *this), presenter(model, follower) {}

    // One turn of a panel's loop: the watch's notice when it has one
    // within ms, else a look again at the file once that is due; and the rest
    // of a long trace.
    void turn(int ms) {
        bool more = false;
        const auto lookAgainIn = static_cast<int>(follower.lookAgainIn().count());
        if (watchHasNotice(follower, std::min(ms, lookAgainIn))) {
            more = follower.wake();
        } else if (follower.lookAgainIn().count() == 0) {
            more = follower.lookAgain();
        }
        while (more) {
            more = follower.look();
        }
    }

    DeviceModel model;
    TraceFollower follower;
    Presenter presenter;

private:
    void onRestart() override { model.reset(); }
    void onLines(std::span<const std::string_view> lines,
                 std::span<const trace::TraceLine> read) override {
        model.feed(lines, read);
    }
    void onFollowingChanged(bool) override {}
};

class FollowedTraceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    // As the panels start: the first look from the loop.
    void start() {
        core = std::make_unique<Core>(path);
        while (core->follower.look()) {
        }
    }

    // Appends to the trace, as the simulator does: written and closed at once.
    void append(const std::string& text, const std::string& to = {}) {
        std::ofstream file(fsPath(to.empty() ? path : to), std::ios::app | std::ios::binary);
        ASSERT_TRUE(file << text << std::flush);
        written += static_cast<std::int64_t>(text.size());
    }

    // Until the core has read every byte written.
    void waitUntilRead() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (core->follower.bytesRead() < written && std::chrono::steady_clock::now() < end) {
            core->turn(50);
        }
        EXPECT_EQ(core->follower.bytesRead(), written) << "of " << written << " bytes";
    }

    // Until the Trace row says so.
    void waitUntilTraceSays(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (traceRow() != text && std::chrono::steady_clock::now() < end) {
            core->turn(50);
        }
        EXPECT_EQ(traceRow(), text);
    }

    std::string traceRow() const { return core->presenter.text(Row::Trace); }
    std::string lastCall() const { return core->presenter.text(Row::LastCall); }
    std::string badLines() const { return core->presenter.text(Row::BadLines); }
    std::string absolutePath() const { return core->follower.path(); }

    // The lines the trace has touched, "0.4", in port and bit order, with
    // "+" after those lit.
    std::vector<std::string> shownLines() const {
        std::vector<std::string> shown;
        for (int port = 0; port < DeviceModel::Ports; ++port) {
            for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
                const DeviceModel::OutputLine& line = core->model.line(port, bit);
                if (line.touched) {
                    shown.push_back(Presenter::lineName(port, bit) + (line.data ? "+" : ""));
                }
            }
        }
        return shown;
    }

    TempFolder temp;
    std::string dir = temp.path();
    std::string path = dir + "/trace.jsonl";
    std::int64_t written = 0;
    std::unique_ptr<Core> core;
};

const std::vector<std::string> AllLit{"0.4+", "0.5+", "0.6+", "0.7+", "1.1+", "1.3+", "6.5"};
const std::vector<std::string> AllDark{"0.4", "0.5", "0.6", "0.7", "1.1", "1.3", "6.5"};

TEST_F(FollowedTraceTest, HoldsATornLastLineUntilItsNewlineArrives) {
    start();
    const std::string torn = data(0, 5, -1);
    const std::size_t cut = torn.size() / 2;
    append(startCalls() + torn.substr(0, cut));
    waitUntilRead();
    EXPECT_EQ(lastCall(), "SetISink 1.3 level 15 \u2192 0 ok");
    EXPECT_FALSE(core->model.line(0, 5).touched);
    EXPECT_EQ(badLines(), "0");

    append(torn.substr(cut, torn.size() - cut - 1));
    waitUntilRead();
    EXPECT_FALSE(core->model.line(0, 5).touched);

    append("\n");
    waitUntilRead();
    EXPECT_EQ(lastCall(), "SetDataBit 0.5 value -1 \u2192 0 ok");
    EXPECT_TRUE(core->model.line(0, 5).touched && core->model.line(0, 5).data);
    EXPECT_EQ(badLines(), "0");
}

// Each change read once: a file of over 100 KiB, then a tick at a time.
TEST_F(FollowedTraceTest, ReadsOnlyWhatWasAppended) {
    std::string history = startCalls();
    for (int tick = 0; tick < 500; ++tick) {
        history += tickCalls(tick % 2 == 0 ? -1 : 0);
    }
    append(history);
    start();
    waitUntilRead();
    ASSERT_GT(written, 100 * 1024);

    for (int value : {-1, 0, -1}) {
        append(tickCalls(value));
        waitUntilRead();
        // A read of anything but the new lines would have been caught above;
        // a late one shows once every notice of the change is taken.
        for (int notices = 0; notices < 10 && watchHasNotice(core->follower, 100); ++notices) {
            core->turn(0);
        }
        EXPECT_FALSE(watchHasNotice(core->follower, 0)) << "the watch goes on signalling";
        EXPECT_EQ(core->follower.bytesRead(), written);
        EXPECT_EQ(shownLines(), value == 0 ? AllDark : AllLit);
    }
}

enum class Restart {
    TruncatedToNothing,
    OverwrittenShorter,
    ReplacedByRename,
    RemovedAndMadeAgain,
    TruncatedAndWrittenLonger,
    CopiedOverByALongerFile,
    // By a trace that begins as the old one did: only what was read last tells.
    CopiedOverWithTheSameFirstLine,
    WrittenOverWithTheSameFirstLine,
};
constexpr const char* RestartNames[] = {"TruncatedToNothing",
                                        "OverwrittenShorter",
                                        "ReplacedByRename",
                                        "RemovedAndMadeAgain",
                                        "TruncatedAndWrittenLonger",
                                        "CopiedOverByALongerFile",
                                        "CopiedOverWithTheSameFirstLine",
                                        "WrittenOverWithTheSameFirstLine"};

bool keepsTheFirstLine(Restart r) {
    return r == Restart::CopiedOverWithTheSameFirstLine ||
           r == Restart::WrittenOverWithTheSameFirstLine;
}

void PrintTo(Restart r, std::ostream* os) {
    *os << RestartNames[static_cast<int>(r)];
}

class RestartTest : public FollowedTraceTest, public testing::WithParamInterface<Restart> {
protected:
    // Brings the new trace in the way the case names.
    void restartWith(const std::string& calls) {
        switch (GetParam()) {
        case Restart::TruncatedToNothing:
            std::filesystem::resize_file(fsPath(path), 0);
            append(calls);
            break;
        case Restart::OverwrittenShorter: {
            // Written over in place, then cut: the file is never empty.
            ASSERT_LT(calls.size(), std::filesystem::file_size(fsPath(path)));
            writeOver(calls);
            std::filesystem::resize_file(fsPath(path), calls.size());
            break;
        }
        case Restart::ReplacedByRename: {
            const std::string next = dir + "/next.jsonl";
            append(calls, next);
            std::filesystem::rename(fsPath(next), fsPath(path));
            break;
        }
        case Restart::RemovedAndMadeAgain:
            ASSERT_TRUE(std::filesystem::remove(fsPath(path)));
            append(calls);
            break;
        case Restart::TruncatedAndWrittenLonger: {
            // The same file, longer than before, and never read in between.
            const std::string longer = longerThanTheTrace(calls);
            std::filesystem::resize_file(fsPath(path), 0);
            append(longer);
            break;
        }
        case Restart::CopiedOverByALongerFile:
        case Restart::CopiedOverWithTheSameFirstLine: {
            // As cp does it: cut, and written in one open.
            const std::string longer = longerThanTheTrace(calls);
            std::ofstream file(fsPath(path), std::ios::trunc | std::ios::binary);
            ASSERT_TRUE(file << longer << std::flush);
            written += static_cast<std::int64_t>(longer.size());
            break;
        }
        case Restart::WrittenOverWithTheSameFirstLine:
            // From the start, as a program that writes its file again does,
            // longer than before: the file is never shorter than what was read.
            writeOver(longerThanTheTrace(calls));
            break;
        }
    }

    void writeOver(const std::string& text) {
        std::fstream file(fsPath(path), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file << text << std::flush);
        written += static_cast<std::int64_t>(text.size());
    }

    // The calls, then the last one again (which changes nothing) until the
    // whole is longer than the trace is now.
    std::string longerThanTheTrace(const std::string& calls) const {
        const auto size = static_cast<std::size_t>(std::filesystem::file_size(fsPath(path)));
        const std::string last = calls.substr(calls.rfind('\n', calls.size() - 2) + 1);
        std::string longer = calls;
        while (longer.size() <= size) {
            longer += last;
        }
        return longer;
    }
};

TEST_P(RestartTest, ATraceThatStartsAgainIsShownAfresh) {
    start();
    append(startCalls() + tickCalls(-1) + "not a call\n" + init() + "{\"torn");
    waitUntilRead();
    ASSERT_EQ(shownLines(), AllLit);
    ASSERT_EQ(badLines(), "1, the last: not a call");

    // A new trace starts at another time than the old one, mostly.
    const std::string first = keepsTheFirstLine(GetParam()) ? init() : init(100);
    ASSERT_EQ(startCalls().starts_with(first), keepsTheFirstLine(GetParam()));
    restartWith(first + open() + sink(3, 3, 9) + data(3, 3, -1));
    waitUntilRead();
    EXPECT_EQ(shownLines(), std::vector<std::string>{"3.3+"});
    EXPECT_EQ(core->model.line(3, 3).sinkLevel, 9);
    EXPECT_EQ(badLines(), "0");
    EXPECT_EQ(core->model.state(), DeviceState::Open);
    EXPECT_EQ(lastCall(), "SetDataBit 3.3 value -1 \u2192 0 ok");
    EXPECT_EQ(traceRow(), absolutePath());

    // And it goes on following the new file.
    append(data(3, 3, 0) + close());
    waitUntilRead();
    EXPECT_EQ(shownLines(), std::vector<std::string>{"3.3"});
    EXPECT_EQ(core->model.state(), DeviceState::Closed);
}

constexpr Restart RestartWays[] = {
    Restart::TruncatedToNothing,
    Restart::OverwrittenShorter,
#ifndef _WIN32
    // Windows keeps the name of a file that is open, even one opened to be
    // deleted: no program can put another in its place while it is read.
    // (The wine tests do it from the host's side.)
    Restart::ReplacedByRename,
    Restart::RemovedAndMadeAgain,
#endif
    Restart::TruncatedAndWrittenLonger,
    Restart::CopiedOverByALongerFile,
    Restart::CopiedOverWithTheSameFirstLine,
    Restart::WrittenOverWithTheSameFirstLine,
};

INSTANTIATE_TEST_SUITE_P(Ways, RestartTest, testing::ValuesIn(RestartWays),
                         [](const testing::TestParamInfo<Restart>& param) {
                             return std::string(RestartNames[static_cast<int>(param.param)]);
                         });

class AppearingFileTest : public FollowedTraceTest,
                          public testing::WithParamInterface<const char*> {};

TEST_P(AppearingFileTest, WaitsForTheTraceFileToAppear) {
    path = dir + "/" + GetParam();
    start();
    EXPECT_EQ(traceRow(), absolutePath() + " (waiting for the file)");
    EXPECT_TRUE(shownLines().empty());

    std::filesystem::create_directories(fsPath(path).parent_path());
    append(startCalls() + tickCalls(-1));
    waitUntilRead();
    EXPECT_EQ(shownLines(), AllLit);
    EXPECT_EQ(traceRow(), absolutePath());
    EXPECT_EQ(core->model.state(), DeviceState::Open);
}

INSTANTIATE_TEST_SUITE_P(Where, AppearingFileTest,
                         testing::Values("trace.jsonl", "not/made/yet/trace.jsonl"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.index == 0 ? "InItsFolder"
                                                                 : "InFoldersNotMadeYet");
                         });

#ifndef _WIN32
// A folder moved away with the trace (as a run's folder is kept) and made
// again before the panel looked is watched again: the trace made in it is
// followed. (Windows moves no folder that holds a file open.)
TEST_F(FollowedTraceTest, FollowsATraceInAFolderMovedAwayAndMadeAgain) {
    const std::string folder = dir + "/run";
    path = folder + "/trace.jsonl";
    std::filesystem::create_directory(folder);
    append(startCalls() + tickCalls(-1));
    start();
    waitUntilRead();
    ASSERT_EQ(shownLines(), AllLit);

    std::filesystem::rename(folder, folder + ".1");
    std::filesystem::create_directory(folder);
    waitUntilTraceSays(absolutePath() + " (waiting for the file)");
    append(init(100) + open() + sink(3, 3, 9) + data(3, 3, -1));
    waitUntilRead();
    EXPECT_EQ(shownLines(), std::vector<std::string>{"3.3+"});
}
#endif

// Where the watch notifies nothing, the core's own looks at the file follow the
// trace, and the Trace row says that its changes are polled.
enum class Untold {
    // No watch to be had: on Linux no inotify instance (the process had no
    // descriptor left as the core was made, as for a user out of instances);
    // on Windows the folder's change notification (the folder held open
    // elsewhere with no sharing, as on a network share that gives none).
    NoWatch,
    // A FUSE mount written through the folder beneath it, as another client
    // of a network file system writes: the watches are set, and get no event.
    FuseMount,
};
constexpr const char* UntoldNames[] = {"NoWatch", "FuseMount"};

void PrintTo(Untold u, std::ostream* os) {
    *os << UntoldNames[static_cast<int>(u)];
}

class UntoldTest : public FollowedTraceTest, public testing::WithParamInterface<Untold> {
protected:
    void TearDown() override {
        core.reset(); // before the mount goes, or the folder is let go
#ifdef _WIN32
        if (held_ != INVALID_HANDLE_VALUE) {
            CloseHandle(held_);
        }
#endif
    }

#ifdef _WIN32
    HANDLE held_ = INVALID_HANDLE_VALUE;
#else
    std::unique_ptr<BindMount> mount_;
#endif
};

TEST_P(UntoldTest, FollowsByItsOwnLooksAndSaysThatChangesArePolled) {
    std::string writtenAt = path;
    switch (GetParam()) {
    case Untold::NoWatch: {
#ifdef _WIN32
        held_ = CreateFileW(win32::widen(dir).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE) << GetLastError();
        core = std::make_unique<Core>(path);
#else
        const NoFreeDescriptors none;
        ASSERT_TRUE(none.lowered());
        core = std::make_unique<Core>(path);
#endif
        break;
    }
    case Untold::FuseMount:
#ifndef _WIN32
        mount_ = std::make_unique<BindMount>(dir);
        if (!mount_->mounted()) {
            GTEST_SKIP() << "FUSE cannot be mounted here: " << mount_->whyNot();
        }
        path = mount_->mount() + "/trace.jsonl";
        writtenAt = mount_->beneath() + "/trace.jsonl";
        core = std::make_unique<Core>(path);
#endif
        break;
    }
    while (core->follower.look()) {
    }
    EXPECT_EQ(traceRow(), absolutePath() + " (waiting for the file, changes polled)");

    append(startCalls() + tickCalls(-1), writtenAt);
    waitUntilRead();
    EXPECT_EQ(shownLines(), AllLit);
    EXPECT_EQ(traceRow(), absolutePath() + " (changes polled)");
    append(tickCalls(0), writtenAt);
    waitUntilRead();
    EXPECT_EQ(shownLines(), AllDark);
#ifndef _WIN32
    // Replaced: another file in its place, told apart by which file it is.
    // (Windows lets no program put a file in the place of one that is open.)
    const std::string next = writtenAt.substr(0, writtenAt.rfind('/')) + "/next.jsonl";
    append(init(100) + open() + sink(3, 3, 9) + data(3, 3, -1), next);
    std::filesystem::rename(fsPath(next), fsPath(writtenAt));
    waitUntilRead();
    EXPECT_EQ(shownLines(), std::vector<std::string>{"3.3+"});
#endif
    // Still: looked at, and nothing more read.
    EXPECT_FALSE(core->follower.lookAgain());
    EXPECT_EQ(core->follower.bytesRead(), written);
}

constexpr Untold UntoldWays[] = {
    Untold::NoWatch,
#ifndef _WIN32
    Untold::FuseMount,
#endif
};

INSTANTIATE_TEST_SUITE_P(Ways, UntoldTest, testing::ValuesIn(UntoldWays),
                         [](const testing::TestParamInfo<Untold>& param) {
                             return std::string(UntoldNames[static_cast<int>(param.param)]);
                         });

enum class Unreadable { IsADirectory, NotPermitted, NotARegularFile };
constexpr const char* UnreadableNames[] = {"IsADirectory", "NotPermitted", "NotARegularFile"};

void PrintTo(Unreadable u, std::ostream* os) {
    *os << UnreadableNames[static_cast<int>(u)];
}

#ifndef _WIN32
// Reads as another user would for as long as it lives: root reads any file.
// The file system's user is the calling thread's own; the core runs on it.
class AsAnotherUser {
public:
    AsAnotherUser() : before_(geteuid() == 0 ? setfsuid(65534) : -1) {}
    ~AsAnotherUser() { restore(); }
    AsAnotherUser(const AsAnotherUser&) = delete;
    AsAnotherUser& operator=(const AsAnotherUser&) = delete;
    void restore() {
        if (before_ >= 0) {
            setfsuid(static_cast<uid_t>(before_));
            before_ = -1;
        }
    }

private:
    int before_;
};
#endif

class UnreadableTest : public FollowedTraceTest, public testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableTest, SaysWhyItCannotFollowTheTraceAndFollowsItOnceItCan) {
    const std::string calls = startCalls() + tickCalls(-1);
    const char* why = nullptr;
#ifndef _WIN32
    std::unique_ptr<AsAnotherUser> anotherUser;
#endif
    switch (GetParam()) {
    case Unreadable::IsADirectory:
        ASSERT_TRUE(std::filesystem::create_directory(fsPath(path)));
        why = "is a directory";
        break;
    case Unreadable::NotPermitted:
#ifndef _WIN32
        append(calls);
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        anotherUser = std::make_unique<AsAnotherUser>();
#endif
        why = "permission denied";
        break;
    case Unreadable::NotARegularFile:
#ifndef _WIN32
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
#endif
        why = "not a regular file";
        break;
    }
    start();
    waitUntilTraceSays(absolutePath() + " (" + why + ")");
    EXPECT_TRUE(shownLines().empty());

    switch (GetParam()) {
    case Unreadable::IsADirectory:
        ASSERT_TRUE(std::filesystem::remove(fsPath(path)));
        append(calls);
        break;
    case Unreadable::NotPermitted:
#ifndef _WIN32
        anotherUser->restore();
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
#endif
        break;
    case Unreadable::NotARegularFile:
        ASSERT_TRUE(std::filesystem::remove(fsPath(path)));
        append(calls);
        break;
    }
    waitUntilRead();
    EXPECT_EQ(shownLines(), AllLit);
    EXPECT_EQ(traceRow(), absolutePath());
}

constexpr Unreadable UnreadableWays[] = {
    Unreadable::IsADirectory,
#ifndef _WIN32
    // Of POSIX: a file's mode and a FIFO.
    Unreadable::NotPermitted,
    Unreadable::NotARegularFile,
#endif
};

INSTANTIATE_TEST_SUITE_P(Ways, UnreadableTest, testing::ValuesIn(UnreadableWays),
                         [](const testing::TestParamInfo<Unreadable>& param) {
                             return std::string(UnreadableNames[static_cast<int>(param.param)]);
                         });

} // namespace

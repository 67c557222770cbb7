// The panel's core on its own, with no toolkit and no event loop but poll()
// (on Windows, a wait for the change notification): what a view is told as a
// trace is written, torn, and written over.

#include "panel/TraceFollower.h"
#include "tests/panel/TempFolder.h"
#include "tests/panel/WatchNotice.h"
#include "trace/TraceLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using panel::TraceFollower;

namespace {

// What a view would be told, in order: "restart", each line, "following".
class Told : public TraceFollower::Reader {
public:
    void onRestart() override { told.emplace_back("restart"); }
    void onLines(std::span<const std::string_view> lines,
                 std::span<const trace::TraceLine> read) override {
        EXPECT_EQ(read.size(), lines.size());
        told.insert(told.end(), lines.begin(), lines.end());
    }
    void onFollowingChanged(bool following) override {
        told.emplace_back(following ? "following" : "not following");
    }

    std::vector<std::string> told;
};

// The lines a Reader is told, and whether each was read as trace::readLine
// reads it.
class ToldRead : public TraceFollower::Reader {
public:
    void onRestart() override {}
    void onFollowingChanged(bool) override {}
    void onLines(std::span<const std::string_view> lines,
                 std::span<const trace::TraceLine> read) override {
        ASSERT_EQ(lines.size(), read.size());
        for (std::size_t n = 0; n < lines.size(); ++n) {
            told.emplace_back(lines[n]);
            EXPECT_EQ(read[n], trace::readLine(lines[n])) << "line " << told.size();
        }
    }

    std::vector<std::string> told;
};

class TraceFollowerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    void write(const std::string& text, std::ios::openmode mode = std::ios::app) {
        // Binary: the bytes as the simulator writes them, on Windows too.
        std::ofstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                           mode | std::ios::binary);
        ASSERT_TRUE(file << text << std::flush);
    }
    // The event loop's part: until the watch's notice is taken and read.
    void waitAndRead(TraceFollower& follower) {
        ASSERT_TRUE(watchHasNotice(follower, 5000)) << "no notice of the change";
        for (bool more = follower.wake(); more; more = follower.look()) {
        }
    }
    std::vector<std::string> takeTold() { return std::exchange(reader.told, {}); }
    // Reads on from the loop, as the event loop does, until the end: how many
    // slices that took.
    static int readToTheEnd(TraceFollower& follower) {
        int slices = 1;
        while (follower.look()) {
            ++slices;
        }
        return slices;
    }

    TempFolder temp;
    std::string dir = temp.path();
    std::string path;
    Told reader;
};

TEST_F(TraceFollowerTest, TellsEachLineOnceAndStartsAgainForATraceWrittenOver) {
    path = dir + "/trace.jsonl";
    TraceFollower follower(path, reader);
    EXPECT_FALSE(follower.look());
    EXPECT_FALSE(follower.isFollowing());
    EXPECT_EQ(follower.obstacle(), TraceFollower::Obstacle::None);

    write("first\nsec");
    waitAndRead(follower);
    EXPECT_EQ(takeTold(), (std::vector<std::string>{"restart", "following", "first"}));
    write("ond\n");
    waitAndRead(follower);
    EXPECT_EQ(takeTold(), std::vector<std::string>{"second"});

    // Written over from the start, longer, beginning as it did.
    write("first\nother\nthird\n", std::ios::in | std::ios::out);
    waitAndRead(follower);
    EXPECT_EQ(takeTold(), (std::vector<std::string>{"restart", "first", "other", "third"}));
    EXPECT_EQ(follower.offset(), 18);
}

// What a loop does when the file is due to be looked at again, whatever the
// watch said (Windows notifies a write through the writer's open handle late):
// it reads on only once the size at the path is not what was read, and a trace
// written over is still recognised as a new one.
TEST_F(TraceFollowerTest, LooksAgainWithNoNoticeFromTheWatchAndStartsAgainForATraceWrittenOver) {
    path = dir + "/trace.jsonl";
    write("first\n");
    TraceFollower follower(path, reader);
    EXPECT_FALSE(follower.look());
    EXPECT_EQ(takeTold(), (std::vector<std::string>{"restart", "following", "first"}));
    EXPECT_FALSE(follower.polls());

    write("second\nthi");
    EXPECT_FALSE(follower.lookAgain());
    EXPECT_EQ(takeTold(), std::vector<std::string>{"second"});
    EXPECT_FALSE(follower.lookAgain());
    EXPECT_EQ(takeTold(), std::vector<std::string>{});
    EXPECT_EQ(follower.bytesRead(), 16) << "a still file read again";

    write("first\nother\nthird\n", std::ios::in | std::ios::out);
    EXPECT_FALSE(follower.lookAgain());
    EXPECT_EQ(takeTold(), (std::vector<std::string>{"restart", "first", "other", "third"}));
}

// Soon after a look that found a change, twice as late after each that found
// none and each notice from the watch, up to LookStill; a read counts as a look.
// Each bound is taken from the clock read before and after.
TEST_F(TraceFollowerTest, LooksAgainSoonAfterAChangeAndLessOftenWhileTheFileIsStill) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    path = dir + "/trace.jsonl";
    write("first\n");
    TraceFollower follower(path, reader);
    const auto expectDueIn = [&follower](milliseconds every, auto step) {
        const auto before = steady_clock::now();
        step();
        const milliseconds in = follower.lookAgainIn();
        const auto taken = steady_clock::now() - before;
        EXPECT_LE(in, every);
        EXPECT_GE(in + taken + milliseconds(1), every);
    };
    expectDueIn(TraceFollower::LookSoon, [&] { follower.look(); });
    expectDueIn(2 * TraceFollower::LookSoon, [&] { follower.lookAgain(); });
    expectDueIn(TraceFollower::LookStill, [&] { follower.lookAgain(); });
    expectDueIn(TraceFollower::LookStill, [&] { follower.lookAgain(); });
    write("second\n");
    expectDueIn(TraceFollower::LookSoon, [&] { follower.lookAgain(); });
    write("third\n");
    expectDueIn(2 * TraceFollower::LookSoon, [&] { waitAndRead(follower); });
    EXPECT_EQ(takeTold(),
              (std::vector<std::string>{"restart", "following", "first", "second", "third"}));
}

TEST_F(TraceFollowerTest, SaysWhyAPathCannotBeFollowed) {
    path = dir;
    TraceFollower follower(path, reader);
    EXPECT_FALSE(follower.look());
    EXPECT_EQ(follower.obstacle(), TraceFollower::Obstacle::IsADirectory);
    EXPECT_EQ(takeTold(), std::vector<std::string>{"not following"});
}

// The system's UTF-16 names, from the core's UTF-8: a trace in a folder whose
// name is not ASCII is followed, and its path shown as it is.
TEST_F(TraceFollowerTest, FollowsATraceUnderAFolderWithLettersBeyondAscii) {
    const std::string name = "Gr\xc3\xbc\xc3\x9f"
                             "e \xe2\x86\x92 \xe6\x97\xa5";
    const std::string folder = dir + "/" + name;
    ASSERT_TRUE(std::filesystem::create_directory(
        std::filesystem::path(std::u8string(folder.begin(), folder.end()))));
    path = folder + "/trace.jsonl";
    TraceFollower follower(path, reader);
    EXPECT_FALSE(follower.look());
    write("first\n");
    waitAndRead(follower);
    EXPECT_EQ(takeTold(), (std::vector<std::string>{"restart", "following", "first"}));
    EXPECT_NE(follower.path().find(name), std::string::npos) << follower.path();
}

#ifdef _WIN32
TEST_F(TraceFollowerTest, MakesTheNameAbsoluteWithTheSystemsSeparators) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(std::u8string(dir.begin(), dir.end())));
    const std::u8string here = std::filesystem::current_path().u8string();
    TraceFollower follower(".//\xc3\xbc.jsonl", reader);
    std::filesystem::current_path(before);
    EXPECT_EQ(follower.path(), std::string(here.begin(), here.end()) + "\\\xc3\xbc.jsonl");
}
#else
TEST_F(TraceFollowerTest, KeepsTheNamesBytesAndMakesItAbsolute) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const std::string here = std::filesystem::current_path();
    TraceFollower follower(".//\xff\xfe.jsonl", reader);
    std::filesystem::current_path(before);
    EXPECT_EQ(follower.path(), here + "/\xff\xfe.jsonl");
}
#endif

// Lines of every length up to a hundred bytes, numbered, of size bytes in all
// with their newlines (the last one padded to it).
std::vector<std::string> longTrace(std::size_t size) {
    std::vector<std::string> lines;
    std::size_t written = 0;
    for (std::size_t n = 0; written < size; ++n) {
        std::string line = std::to_string(n) + ':' + std::string(n % 97, 'x');
        line.resize(std::min(line.size(), size - written - 1), 'x');
        written += line.size() + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        (text += line) += '\n';
    }
    return text;
}

// A long trace is read a slice at a time, the next read while the last is
// handed on: whatever falls on the slices' bounds, each line is told once,
// whole, in order.
TEST_F(TraceFollowerTest, TellsEachLineOfALongTraceOnceWhateverFallsOnTheSlicesBounds) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const std::vector<std::pair<const char*, std::size_t>> sizes{
        {"ending on a slice's bound", 3 * MiB},
        {"a byte past it", 3 * MiB + 1},
        {"ending within a slice", 3 * MiB + MiB / 3},
    };
    for (const auto& [what, size] : sizes) {
        SCOPED_TRACE(what);
        path = dir + "/" + std::to_string(size) + ".jsonl";
        const std::vector<std::string> lines = longTrace(size);
        write(joined(lines));
        TraceFollower follower(path, reader);
        EXPECT_GE(readToTheEnd(follower), 3);
        std::vector<std::string> told = takeTold();
        ASSERT_GE(told.size(), 2U);
        EXPECT_EQ(told[0], "restart");
        EXPECT_EQ(told[1], "following");
        told.erase(told.begin(), told.begin() + 2);
        EXPECT_EQ(told, lines);
        EXPECT_EQ(follower.offset(), static_cast<std::int64_t>(size));
        EXPECT_FALSE(follower.isCatchingUp());
    }
}

// The simulator's lines and others, of lengths that put every kind of line on
// the chunks' bounds, and a line too long, cut: each line is told with what
// trace::readLine makes of it, those read ahead too, and the lines are those
// a follower is told one slice at a time.
TEST_F(TraceFollowerTest, TellsEachLineWithWhatItReadsAs) {
    std::vector<std::string> kinds{
        R"({"t_ns":1000000,"call":"SetDataBit","ref":"0x7ffc5a10c3e0","ref_zero":false,"port":0,"bit":5,"value":-1,"result":0})",
        R"({"t_ns":2,"call":"SetISink","ref":"0x1","ref_zero":false,"port":6,"bit":5,"level":15,"result":0})",
        R"({"t_ns":5000000000,"lost_lines":12})",
        R"({"result":-1,"call":"CloseJovDevice","t_ns":7})",
        "not a call",
        R"({"t_ns":1,"call":"SetDataBit","port":0,"value":0,"result":0})",
    };
    std::string trace;
    for (std::size_t n = 0; trace.size() < (std::size_t{7} << 20); ++n) {
        trace += kinds[n % kinds.size()];
        trace.append(n % 7, ' '); // moves the bounds from line to line
        trace += '\n';
        if (n == 20000) {
            trace += std::string(std::size_t{3} << 19, 'x') + '\n'; // 1.5 MiB: cut
        }
    }
    path = dir + "/trace.jsonl";
    write(trace);
    TraceFollower plain(path, reader);
    readToTheEnd(plain);
    ToldRead traceReader;
    TraceFollower follower(path, traceReader);
    EXPECT_GE(readToTheEnd(follower), 5);
    std::vector<std::string> told = takeTold();
    told.erase(told.begin(), told.begin() + 2); // restart, following
    EXPECT_EQ(traceReader.told, told);
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& line) {
        return line.size() > (std::size_t{64} << 10) && line.size() < (std::size_t{1} << 20);
    })) << "no line cut";
    EXPECT_EQ(follower.offset(), static_cast<std::int64_t>(trace.size()));
}

// Written over or replaced while the rest of a long trace is read: the new
// trace from its start, and nothing more of the old one.
TEST_F(TraceFollowerTest, StartsAgainForATraceWrittenOverOrReplacedWhileALongOneIsRead) {
    const std::vector<std::string> lines = longTrace(std::size_t{3} << 20);
#ifdef _WIN32
    // Windows keeps the name of a file that is open, even one opened to be
    // deleted: no program can put another in its place while it is read.
    // (The wine tests replace it from the host's side.)
    const std::vector<bool> cases{false};
#else
    const std::vector<bool> cases{false, true};
#endif
    for (const bool replaced : cases) {
        SCOPED_TRACE(replaced ? "replaced" : "written over");
        path = dir + "/trace.jsonl";
        write(joined(lines), std::ios::trunc);
        TraceFollower follower(path, reader);
        ASSERT_TRUE(follower.look()) << "read at once";
        takeTold();
        if (replaced) {
            const std::string other = dir + "/other.jsonl";
            std::ofstream(other) << "new trace\n";
            std::filesystem::rename(other, path);
        } else {
            write("new trace\n", std::ios::trunc);
        }
        waitAndRead(follower);
        std::vector<std::string> told = takeTold();
        if (replaced) {
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.front(), "not following");
            told.erase(told.begin());
        }
        EXPECT_EQ(told, (replaced ? std::vector<std::string>{"restart", "following", "new trace"}
                                  : std::vector<std::string>{"restart", "new trace"}));
        EXPECT_EQ(follower.offset(), 10);
    }
}

} // namespace

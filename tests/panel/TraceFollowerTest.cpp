// The panel's core on its own, with no toolkit and no event loop but poll()
// (on Windows, a wait for the change notification): what a view is told as a
// trace is written, torn, and written over.

#include "panel/TraceFollower.h"
#include "tests/panel/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

using panel::TraceFollower;

namespace {

// What a view would be told, in order: "restart", each line, "following".
class Told : public TraceFollower::Reader {
public:
    void onRestart() override { told.emplace_back("restart"); }
    void onLines(std::span<const std::string_view> lines) override {
        told.insert(told.end(), lines.begin(), lines.end());
    }
    void onFollowingChanged(bool following) override {
        told.emplace_back(following ? "following" : "not following");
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
    // The event loop's part: until the file system's word is taken and read.
    void waitAndRead(TraceFollower& follower) {
#ifdef _WIN32
        ASSERT_EQ(WaitForSingleObject(follower.watchFd(), 5000), WAIT_OBJECT_0)
            << "no word of the change";
#else
        pollfd ready{follower.watchFd(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "no word of the change";
#endif
        for (bool more = follower.wake(); more; more = follower.look()) {
        }
    }
    std::vector<std::string> takeTold() {
        return std::exchange(reader.told, {});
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

} // namespace

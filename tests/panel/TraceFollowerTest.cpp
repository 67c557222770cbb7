// The panel's core on its own, with no toolkit and no event loop but poll():
// what a view is told as a trace is written, torn, and written over.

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

#include <poll.h>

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
        std::ofstream file(path, mode);
        ASSERT_TRUE(file << text << std::flush);
    }
    // The event loop's part: until the file system's word is taken and read.
    void waitAndRead(TraceFollower& follower) {
        pollfd ready{follower.watchFd(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "no word of the change";
        for (bool more = follower.wake(); more; more = follower.look()) {
        }
    }
    std::vector<std::string> takeTold() { return std::exchange(reader.told, {}); }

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

TEST_F(TraceFollowerTest, KeepsTheNamesBytesAndMakesItAbsolute) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const std::string here = std::filesystem::current_path();
    TraceFollower follower(".//\xff\xfe.jsonl", reader);
    std::filesystem::current_path(before);
    EXPECT_EQ(follower.path(), here + "/\xff\xfe.jsonl");
}

} // namespace

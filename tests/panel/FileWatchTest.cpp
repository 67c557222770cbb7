// The trace file's watch on the real file system, with no toolkit: what wakes
// it, that a burst of changes is taken at once, and what it stops reporting.
// The kernel queues a change's event before the call that changed the file
// returns, so "nothing more" is seen at once, without a wait.

#include "panel/FileWatch.h"
#include "tests/panel/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using panel::FileWatch;

namespace {

void append(const std::string& path, const char* text) {
    std::ofstream file(path, std::ios::app);
    ASSERT_TRUE(file << text << std::flush) << path;
}

// Whether the watch has a change notice, waiting for one up to the time.
bool hasNotice(const FileWatch& watch, int ms) {
    pollfd ready{watch.fd(), POLLIN, 0};
    return ::poll(&ready, 1, ms) == 1;
}
constexpr int NoticeMs = 5000;

class FileWatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        append(path, "first\n");
        ASSERT_GE(watch.fd(), 0);
    }

    TempFolder temp;
    std::string dir = temp.path();
    std::string path = dir + "/trace.jsonl";
    FileWatch watch;
};

TEST_F(FileWatchTest, TellsOnceOfEachChangeToTheFileItWatches) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
    };
    const std::vector<Case> cases{
        {"an append", [](const std::string& p) { append(p, "more\n"); }},
        {"a truncation", [](const std::string& p) { std::filesystem::resize_file(p, 0); }},
        {"its rights", [](const std::string& p) { ::chmod(p.c_str(), 0600); }},
        {"a move", [](const std::string& p) { std::filesystem::rename(p, p + ".old"); }},
        {"a removal", [](const std::string& p) { std::filesystem::remove(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        append(path, "again\n");
        FileWatch fresh;
        ASSERT_TRUE(fresh.watchFile(path));
        c.change(path);
        ASSERT_TRUE(hasNotice(fresh, NoticeMs));
        const FileWatch::Changes changes = fresh.take();
        EXPECT_TRUE(changes.file);
        EXPECT_FALSE(changes.folder);
        EXPECT_FALSE(hasNotice(fresh, 0)) << "told more than once";
        std::filesystem::remove(path + ".old");
    }
}

// A writer's burst (here, all of it before the watch is looked at) is taken at once.
TEST_F(FileWatchTest, TakesABurstOfAppendsAtOnce) {
    ASSERT_TRUE(watch.watchFile(path));
    for (int line = 0; line < 6; ++line) {
        append(path, "a call\n");
    }
    ASSERT_TRUE(hasNotice(watch, NoticeMs));
    EXPECT_TRUE(watch.take().file);
    EXPECT_FALSE(hasNotice(watch, 0));

    append(path, "the next tick\n");
    ASSERT_TRUE(hasNotice(watch, NoticeMs));
    EXPECT_TRUE(watch.take().file);
}

TEST_F(FileWatchTest, TellsNothingOnceClearedOrOfAFileThatIsNotThere) {
    EXPECT_FALSE(watch.watchFile(dir + "/not-there"));
    ASSERT_TRUE(watch.watchFile(path));
    watch.clearFile();
    append(path, "unwatched\n");
    EXPECT_FALSE(watch.take().file);
    EXPECT_FALSE(hasNotice(watch, 0));

    // Watched again: a file that took the path's place is the one watched.
    ASSERT_TRUE(std::filesystem::remove(path));
    append(path, "a new file\n");
    ASSERT_TRUE(watch.watchFile(path));
    append(path, "more\n");
    ASSERT_TRUE(hasNotice(watch, NoticeMs));
    EXPECT_TRUE(watch.take().file);
}

// The folder's entries: a file made, changed in its rights, renamed or
// removed; not a write to one, which the file's own watch reports.
TEST_F(FileWatchTest, TellsOfTheFoldersEntriesButNotOfWritesToThem) {
    ASSERT_TRUE(watch.watchFolder(dir));
    append(path, "a write\n");
    EXPECT_FALSE(hasNotice(watch, 0));

    const std::string other = dir + "/other";
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"made", [&] { append(other, "x\n"); }},
        {"its rights", [&] { ::chmod(other.c_str(), 0600); }},
        {"renamed", [&] { std::filesystem::rename(other, path); }},
        {"removed", [&] { std::filesystem::remove(path); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        ASSERT_TRUE(hasNotice(watch, NoticeMs));
        const FileWatch::Changes taken = watch.take();
        EXPECT_TRUE(taken.folder);
        EXPECT_FALSE(taken.file);
        EXPECT_TRUE(watch.watchesFolder());
    }
}

// A folder that goes away is watched no more, so that the one made in its
// place can be watched.
TEST_F(FileWatchTest, LetsGoOfAFolderThatIsRemovedOrMoved) {
    const std::string folder = dir + "/folder";
    for (const char* how : {"removed", "moved"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_TRUE(watch.watchFolder(folder));
        if (std::string(how) == "removed") {
            std::filesystem::remove(folder);
        } else {
            std::filesystem::rename(folder, dir + "/moved");
        }
        ASSERT_TRUE(hasNotice(watch, NoticeMs));
        EXPECT_TRUE(watch.take().folder);
        EXPECT_FALSE(watch.watchesFolder());
        std::filesystem::remove(dir + "/moved");
    }
}

} // namespace

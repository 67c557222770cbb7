// The trace's watch on Windows' own file system calls (under wine here): a
// write to a file of the folder is reported as a change of the file, so that
// the follower reads on from the file it holds open; a name made, removed or
// renamed as a change of the folder, so that it looks at the path again.

#include "panel/FileWatch.h"
#include "tests/panel/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

using panel::FileWatch;

namespace {

std::filesystem::path fsPath(const std::string& utf8) {
    return std::u8string(utf8.begin(), utf8.end());
}

void append(const std::string& path, const char* text) {
    std::ofstream file(fsPath(path), std::ios::app | std::ios::binary);
    ASSERT_TRUE(file << text << std::flush) << path;
}

// Whether the watch has a change notice, waiting for one up to the time.
bool hasNotice(const FileWatch& watch, DWORD ms) {
    return watch.fd() && WaitForSingleObject(watch.fd(), ms) == WAIT_OBJECT_0;
}
constexpr DWORD NoticeMs = 5000;

class FileWatchWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        append(path, "first\n");
        ASSERT_TRUE(watch.watchFolder(dir));
    }

    // Every notice the watch has until it has none for a moment: a change
    // may come as more than one record, and more than one notice, but not as
    // a notice that stays once taken.
    FileWatch::Changes takeAll() {
        FileWatch::Changes all;
        for (int notices = 0; hasNotice(watch, 200); ++notices) {
            if (notices == 10) {
                ADD_FAILURE() << "the watch goes on signalling";
                break;
            }
            const FileWatch::Changes taken = watch.take();
            all.file = all.file || taken.file;
            all.folder = all.folder || taken.folder;
        }
        return all;
    }

    TempFolder temp;
    std::string dir = temp.path();
    std::string path = dir + "\\trace.jsonl";
    FileWatch watch;
};

// What a tick does: the file followed grows, and is read on from where it was.
TEST_F(FileWatchWindowsTest, AWriteToTheWatchedFileIsTheFilesWordAlone) {
    ASSERT_TRUE(watch.watchFile(path));
    // Through a handle the writer keeps open, as the simulator does.
    std::ofstream writer(fsPath(path), std::ios::app | std::ios::binary);
    for (const char* line : {"a call\n", "the next tick\n"}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(writer << line << std::flush);
        ASSERT_TRUE(hasNotice(watch, NoticeMs));
        const FileWatch::Changes changes = takeAll();
        EXPECT_TRUE(changes.file);
        EXPECT_FALSE(changes.folder);
    }
}

TEST_F(FileWatchWindowsTest, ANameMadeRemovedOrRenamedIsTheFoldersWord) {
    ASSERT_TRUE(watch.watchFile(path));
    const std::string other = dir + "\\other";
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a file made", [&] { append(other, "x\n"); }},
        {"renamed over the trace", [&] { std::filesystem::rename(fsPath(other), fsPath(path)); }},
        {"the trace removed", [&] { std::filesystem::remove(fsPath(path)); }},
        {"a folder made", [&] { std::filesystem::create_directory(fsPath(dir + "\\sub")); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        ASSERT_TRUE(hasNotice(watch, NoticeMs));
        EXPECT_TRUE(takeAll().folder);
        EXPECT_TRUE(watch.watchesFolder());
    }
}

// With no file followed (it could not be opened, or is not there), any write
// may be the one that makes it readable: the path is looked at again.
TEST_F(FileWatchWindowsTest, WithNoFileWatchedAWriteIsTheFoldersWord) {
    ASSERT_TRUE(watch.watchFile(path));
    watch.clearFile();
    append(path, "unwatched\n");
    ASSERT_TRUE(hasNotice(watch, NoticeMs));
    const FileWatch::Changes changes = takeAll();
    EXPECT_TRUE(changes.folder);
    EXPECT_FALSE(changes.file);
}

} // namespace

// The trace file's watch on the real file system: what wakes it, that a burst
// of changes is told once, and what it no longer tells once cleared.

#include "panel/FileWatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using panel::FileWatch;

namespace {

// Long enough for inotify's word to arrive; a burst is told within a wait.
constexpr int SettleMs = 100;

void append(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_GT(file.write(text), 0);
}

class FileWatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        append(path, "first\n");
    }

    QTemporaryDir dir;
    QString path = dir.filePath("trace.jsonl");
};

TEST_F(FileWatchTest, TellsOnceOfEachChangeToTheFileItWatches) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
    };
    const std::vector<Case> cases{
        {"an append", [](const QString& p) { append(p, "more\n"); }},
        {"a truncation", [](const QString& p) { QFile(p).resize(0); }},
        {"its rights", [](const QString& p) { ::chmod(QFile::encodeName(p).constData(), 0600); }},
        {"a move", [](const QString& p) { QFile::rename(p, p + ".old"); }},
        {"a removal", [](const QString& p) { QFile::remove(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        append(path, "again\n");
        FileWatch watch;
        ASSERT_TRUE(watch.watch(path));
        QSignalSpy told(&watch, &FileWatch::changed);
        c.change(path);
        EXPECT_TRUE(told.wait(5000));
        QTest::qWait(SettleMs);
        EXPECT_EQ(told.count(), 1);
        QFile::remove(path + ".old");
    }
}

// A writer's burst (here, all of it before the event loop runs) wakes it once.
TEST_F(FileWatchTest, TellsOfABurstOfAppendsOnce) {
    FileWatch watch;
    ASSERT_TRUE(watch.watch(path));
    QSignalSpy told(&watch, &FileWatch::changed);
    for (int line = 0; line < 6; ++line) {
        append(path, "a call\n");
    }
    EXPECT_TRUE(told.wait(5000));
    QTest::qWait(SettleMs);
    EXPECT_EQ(told.count(), 1);

    append(path, "the next tick\n");
    EXPECT_TRUE(told.wait(5000));
    EXPECT_EQ(told.count(), 2);
}

TEST_F(FileWatchTest, TellsNothingOnceClearedOrOfAFileThatIsNotThere) {
    FileWatch watch;
    EXPECT_FALSE(watch.watch(dir.filePath("not-there")));
    ASSERT_TRUE(watch.watch(path));
    QSignalSpy told(&watch, &FileWatch::changed);
    watch.clear();
    append(path, "unwatched\n");
    QTest::qWait(SettleMs);
    EXPECT_EQ(told.count(), 0);

    // Watched again: a file that took the path's place is the one watched.
    ASSERT_TRUE(QFile::remove(path));
    append(path, "a new file\n");
    ASSERT_TRUE(watch.watch(path));
    append(path, "more\n");
    EXPECT_TRUE(told.wait(5000));
}

} // namespace

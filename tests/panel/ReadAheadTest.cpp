// The thread that reads the next chunks of a long trace ahead of the panel.

#include "panel/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using panel::ReadAhead;

namespace {

TEST(ReadAheadTest, GivesWhatEachReadGaveInTheOrderStarted) {
    ReadAhead ahead;
    std::vector<int> order;
    for (int round = 0; round < 2; ++round) {
        for (std::int64_t n = 0; n < 3; ++n) {
            ahead.start([&order, n] {
                order.push_back(static_cast<int>(n));
                return n == 1 ? -1 : n * 10;
            });
        }
        EXPECT_EQ(ahead.wait(), 0);
        EXPECT_EQ(ahead.wait(), -1);
        EXPECT_EQ(ahead.wait(), 20);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

// Reads that each wait for the others to start: done only if they run at
// once, each on a thread of its own; the last started is done first.
TEST(ReadAheadTest, RunsReadsAtOnceOnItsThreadsAndGivesThemInTheOrderStarted) {
    constexpr int Reads = 3;
    ReadAhead ahead(Reads);
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    std::vector<int> done;
    for (int n = 0; n < Reads; ++n) {
        ahead.start([&, n]() -> std::int64_t {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            if (!changed.wait_for(lock, std::chrono::seconds(10), [&] {
                    return started == Reads &&
                           done.size() == static_cast<std::size_t>(Reads - 1 - n);
                })) {
                return -1; // the others never ran beside it
            }
            done.push_back(n);
            changed.notify_all();
            return n * 10;
        });
    }
    for (int n = 0; n < Reads; ++n) {
        EXPECT_EQ(ahead.wait(), n * 10);
    }
    EXPECT_EQ(done, (std::vector<int>{2, 1, 0}));
}

TEST(ReadAheadTest, DoesTheReadsUnderWayBeforeItGoes) {
    std::atomic<int> done = 0;
    {
        ReadAhead ahead(2);
        for (int n = 0; n < 4; ++n) {
            ahead.start([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // a slow disk
                return static_cast<std::int64_t>(++done);
            });
        }
    }
    EXPECT_EQ(done, 4);
}

} // namespace

// The thread that reads the next chunks of a long trace ahead of the panel.

#include "panel/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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

TEST(ReadAheadTest, DoesTheReadsUnderWayBeforeItGoes) {
    std::atomic<int> done = 0;
    {
        ReadAhead ahead;
        for (int n = 0; n < 2; ++n) {
            ahead.start([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // a slow disk
                return static_cast<std::int64_t>(++done);
            });
        }
    }
    EXPECT_EQ(done, 2);
}

} // namespace

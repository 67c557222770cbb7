#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace panel {

// Reads on a thread of its own, one after another in the order started: the
// next chunks of a long trace are copied from the file while the last one is
// handed on, so that the copy costs the reading thread nothing. The thread is
// started at the first read and sleeps while none is asked for.
class ReadAhead {
public:
    // Gives what it read, or a negative number.
    using Read = std::function<std::int64_t()>;

    ReadAhead() = default;
    // Once the reads under way, if any, are done.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts the read after those under way; nothing it reads into may be
    // touched until wait() has given it.
    void start(Read read);
    // Until the first read not yet waited for is done: what it gave.
    std::int64_t wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Read> asked_;
    std::deque<std::int64_t> got_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace panel

#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace panel {

// One read at a time on a thread of its own: the next chunk of a long trace
// is copied from the file while the last one is handed on, so that the copy
// costs the reading thread nothing. The thread is started at the first read
// and sleeps between reads.
class ReadAhead {
public:
    // Gives what it read, or a negative number.
    using Read = std::function<std::int64_t()>;

    ReadAhead() = default;
    // Once the read under way, if any, is done.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts the read; nothing it reads into may be touched until wait().
    // One at a time: a read started is waited for before the next.
    void start(Read read);
    // Until the read started last is done: what it gave.
    std::int64_t wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    Read asked_;
    std::optional<std::int64_t> got_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace panel

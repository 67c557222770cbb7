#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace panel {

// Reads on threads of its own, given back in the order started: the next
// chunks of a long trace are copied from the file, and their lines found and
// read, while the last one is handed on, so that this costs the thread that
// hands them on nothing. Up to `threads` reads run at once, so that reading
// the lines keeps ahead of handing them on; a thread is started when a read
// finds the others busy, and sleeps while none is asked for.
class ReadAhead {
public:
    // Gives what it read, or a negative number.
    using Read = std::function<std::int64_t()>;

    explicit ReadAhead(std::size_t threads = 1) : most_(threads > 0 ? threads : 1) {}
    // Once the reads under way, if any, are done.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts the read beside those under way; nothing it reads into may be
    // touched until wait() has given it.
    void start(Read read);
    // Until the first read not yet waited for is done: what it gave.
    std::int64_t wait();

private:
    struct Asked {
        Read read;
        std::optional<std::int64_t> got; // once done
    };

    void run();

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable asked_; // a read to take, or stopping
    std::condition_variable done_;  // a read done
    std::deque<Asked> reads_;       // started and not waited for, in the order started
    std::size_t taken_ = 0;         // of them, from the first, those that a thread took
    std::size_t idle_ = 0;          // threads waiting for a read
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace panel

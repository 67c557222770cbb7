#include "panel/ReadAhead.h"

#include <utility>

namespace panel {

ReadAhead::~ReadAhead() {
    if (thread_.joinable()) {
        {
            const std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void ReadAhead::start(Read read) {
    {
        const std::scoped_lock lock(mutex_);
        asked_.push_back(std::move(read));
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

std::int64_t ReadAhead::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !got_.empty(); });
    const std::int64_t got = got_.front();
    got_.pop_front();
    return got;
}

void ReadAhead::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !asked_.empty() || stopping_; });
        if (asked_.empty()) {
            return; // stopping, with no read left to do
        }
        const Read read = std::move(asked_.front());
        asked_.pop_front();
        lock.unlock();
        const std::int64_t got = read();
        lock.lock();
        got_.push_back(got);
        changed_.notify_all();
    }
}

} // namespace panel

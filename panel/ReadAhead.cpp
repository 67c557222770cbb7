#include "panel/ReadAhead.h"

#include <utility>

namespace panel {

ReadAhead::~ReadAhead() {
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    asked_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void ReadAhead::start(Read read) {
    {
        const std::scoped_lock lock(mutex_);
        reads_.push_back({std::move(read), std::nullopt});
        // Another thread only when none is there to take it.
        if (reads_.size() - taken_ > idle_ && threads_.size() < most_) {
            threads_.emplace_back([this] { run(); });
        }
    }
    asked_.notify_one();
}

std::int64_t ReadAhead::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !reads_.empty() && reads_.front().got.has_value(); });
    const std::int64_t got = *reads_.front().got;
    reads_.pop_front();
    --taken_; // it was taken, being done
    return got;
}

void ReadAhead::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        asked_.wait(lock, [this] { return taken_ < reads_.size() || stopping_; });
        --idle_;
        if (taken_ == reads_.size()) {
            return; // stopping, with no read left to do
        }
        // Its place stays while it is not done: only wait() takes reads away,
        // and only from the front, once done.
        Asked& asked = reads_[taken_++];
        const Read read = std::move(asked.read);
        lock.unlock();
        const std::int64_t got = read();
        lock.lock();
        asked.got = got;
        done_.notify_all();
    }
}

} // namespace panel

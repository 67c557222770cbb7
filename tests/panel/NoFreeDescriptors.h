#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, this process may open no more files: its limit of open
// descriptors is lowered to the lowest one free, so that the system refuses
// any new one (EMFILE) as it does a process that has used up its own. What
// is made meanwhile gets no inotify instance, as for a user out of them.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) {
            return;
        }
        ::close(lowestFree);
        if (::getrlimit(RLIMIT_NOFILE, &before_) == 0) {
            rlimit none = before_;
            none.rlim_cur = static_cast<rlim_t>(lowestFree);
            lowered_ = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
        }
    }
    ~NoFreeDescriptors() {
        if (lowered_) {
            ::setrlimit(RLIMIT_NOFILE, &before_);
        }
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

    bool lowered() const { return lowered_; }

private:
    rlimit before_{};
    bool lowered_ = false;
};

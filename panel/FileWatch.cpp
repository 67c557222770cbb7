/*
 * Turns inotify events on one file into the changed signal, at most once per wake-up. The notifier
 * calls wake when the descriptor is readable; wake drains it and emits only if an event carries
 * the current wd_. Where inotify cannot start there is no notifier, and watch returns false.
 */
#include "panel/FileWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace panel {

namespace {

constexpr std::uint32_t Events = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

} // namespace

FileWatch::FileWatch(QObject* parent) : QObject(parent) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &FileWatch::wake);
    }
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) {
        // Deleted before the close, so that the notifier never listens on a closed descriptor.
        delete notifier_;
        ::close(fd_);
    }
}

bool FileWatch::watch(const QString& path) {
    // The old watch goes first: the same file added again would get the same number, and removing
    // that afterwards would end the new watch.
    clear();
    if (fd_ >= 0) {
        wd_ = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), Events);
    }
    return wd_ >= 0;
}

void FileWatch::clear() {
    if (wd_ >= 0) {
        ::inotify_rm_watch(fd_, wd_); // fails harmlessly once the file is gone
        wd_ = -1;
    }
}

void FileWatch::wake() {
    std::this_thread::sleep_for(BurstWait);
    // Every event so far; those of a watch cleared before (its last word,
    // IN_IGNORED, among them) tell nothing.
    bool watched = false;
    std::array<char, 4096> events{};
    for (;;) {
        const ssize_t got = ::read(fd_, events.data(), events.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event event{};
            std::memcpy(&event, events.data() + at, sizeof event);
            watched = watched || (wd_ >= 0 && event.wd == wd_);
            at += sizeof event + event.len;
        }
    }
    // Emitted once the queue is drained, so a slot may call watch or clear without upsetting the
    // loop.
    if (watched) {
        emit changed();
    }
}

} // namespace panel

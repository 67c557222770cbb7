#include "panel/FileWatch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace panel {

namespace {

constexpr std::uint32_t FileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// Not IN_MODIFY: the file's own watch reports a write to it.
constexpr std::uint32_t FolderEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVE | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;
// The folder is no longer at its path, or no longer watched (IN_IGNORED).
constexpr std::uint32_t FolderGone = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT;

// File systems whose files others can change with no inotify event, by
// statfs's f_type: inotify sees only what passes through this machine's
// kernel, and a FUSE daemon or a file server may learn of changes made
// elsewhere (the folder beneath a bindfs mount, another client of the share).
constexpr std::array<std::uint32_t, 10> Untold{
    FUSE_SUPER_MAGIC, NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
    V9FS_MAGIC,       CEPH_SUPER_MAGIC, AFS_SUPER_MAGIC, AFS_FS_MAGIC,     CODA_SUPER_MAGIC,
};

// Where statfs fails, every change is taken to be notified: the watch itself
// was set.
bool isTold(const std::string& path) {
    struct statfs st {};
    return ::statfs(path.c_str(), &st) != 0 ||
           std::find(Untold.begin(), Untold.end(), static_cast<std::uint32_t>(st.f_type)) ==
               Untold.end();
}

} // namespace

FileWatch::FileWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), folderTold_(fd_ >= 0) {}

FileWatch::~FileWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileWatch::watchFile(const std::string& path) {
    clearFile();
    if (fd_ >= 0) {
        fileWd_ = ::inotify_add_watch(fd_, path.c_str(), FileEvents);
    }
    fileTold_ = fileWd_ >= 0 && isTold(path);
    return fileWd_ >= 0;
}

void FileWatch::clearFile() {
    if (fileWd_ >= 0) {
        ::inotify_rm_watch(fd_, fileWd_); // fails harmlessly once the file is gone
        fileWd_ = -1;
    }
    fileTold_ = true; // no file to be notified of
}

bool FileWatch::watchFolder(const std::string& path) {
    // The new watch first: a folder reached by another path is the same watch.
    const int wd = fd_ >= 0 ? ::inotify_add_watch(fd_, path.c_str(), FolderEvents) : -1;
    if (folderWd_ >= 0 && folderWd_ != wd) {
        ::inotify_rm_watch(fd_, folderWd_);
    }
    folderWd_ = wd;
    folderTold_ = folderWd_ >= 0 && isTold(path);
    return folderWd_ >= 0;
}

bool FileWatch::watchesFolder() const {
    return folderWd_ >= 0;
}

FileWatch::Changes FileWatch::take() {
    std::this_thread::sleep_for(BurstWait);
    // Every event so far; those of a watch removed before (its final
    // IN_IGNORED among them) are ignored.
    Changes changes;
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
            at += sizeof event + event.len;
            if (event.wd < 0) { // the queue overflowed: anything may have changed
                changes = {true, true};
                continue;
            }
            changes.file = changes.file || event.wd == fileWd_;
            if (event.wd == folderWd_) {
                changes.folder = true;
                if ((event.mask & FolderGone) != 0) {
                    ::inotify_rm_watch(fd_, folderWd_);
                    folderWd_ = -1;
                }
            }
        }
    }
    return changes;
}

} // namespace panel

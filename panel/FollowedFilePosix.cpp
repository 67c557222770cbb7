/*
 * Turns paths and one open descriptor into answers about which file is there and how long it is. A
 * look at a path uses stat, so symbolic links are followed, while an open file is examined through
 * its descriptor and stays the same file when its path is renamed or replaced. Opening records the
 * device and inode, which the later check of the path compares with what stat finds there.
 */
#include "panel/FollowedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panel {

FollowedFile::Look FollowedFile::lookAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT counts as missing; a path that runs through a plain file (ENOTDIR) is
        // Failed.
        return errno == ENOENT ? Look{} : Look{Kind::Failed, {}, errno};
    }
    if (!S_ISREG(st.st_mode)) {
        return {S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other, {}, 0};
    }
    return {Kind::Regular, {st.st_dev, st.st_ino}, 0, st.st_size};
}

FollowedFile::Look FollowedFile::glanceAt(const std::string& path) {
    return lookAt(path);
}

bool FollowedFile::isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FollowedFile::absolute(std::string_view path) {
    std::string whole;
    if (!path.starts_with('/')) {
        std::error_code error;
        whole = std::filesystem::current_path(error).native();
    }
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('/'), path.size());
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            (whole += '/') += part;
        }
        // The last part has no slash after it, so the step is capped at what is left. In /home,
        // "logs//./a" becomes "/home/logs/a"; ".." is kept, since dropping it could change the
        // meaning where a link precedes it.
        path.remove_prefix(std::min(slash + 1, path.size()));
    }
    return whole.empty() ? "/" : whole;
}

std::string FollowedFile::parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string FollowedFile::reason(int error) {
    return error == EACCES || error == EPERM ? "permission denied" : std::strerror(error);
}

// Never blocks: a FIFO put in the file's place after the look is refused by
// the look at what was opened. Without the access time where that is allowed
// (the file's owner): else each read after an append writes the inode again.
FollowedFile::Look FollowedFile::open(const std::string& path) {
    close();
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), Flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::open(path.c_str(), Flags);
    }
    if (fd < 0) {
        return {Kind::Failed, {}, errno};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {Kind::Other, {}, 0};
    }
    // Kept only once the checks pass, so a refused open leaves the object closed.
    fd_ = fd;
    id_ = {st.st_dev, st.st_ino};
    return {Kind::Regular, id_, 0, st.st_size};
}

void FollowedFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close, such as the destructor's, do nothing.
        fd_ = -1;
    }
}

bool FollowedFile::isOpen() const {
    return fd_ >= 0;
}

std::int64_t FollowedFile::size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

bool FollowedFile::isAt(const std::string& path, std::int64_t size) const {
    const Look there = lookAt(path);
    return there.kind == Kind::Regular && there.id == id_ && there.size == size;
}

std::int64_t FollowedFile::readAt(char* into, std::size_t size, std::int64_t at) const {
    // pread takes its own offset and moves no shared file position, so reads need no lock here; it
    // may return fewer bytes than asked.
    return ::pread(fd_, into, size, at);
}

} // namespace panel

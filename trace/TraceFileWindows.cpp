#include "trace/TraceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace trace {

TraceFile::~TraceFile() {
    if (fd_ >= 0) {
        _close(fd_);
    }
}

// Binary, so that a line is exactly the bytes built, one write each.
const char* TraceFile::open(const char* path) {
    fd_ = _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    return fd_ >= 0 ? nullptr : std::strerror(errno);
}

namespace {

// Windows locks are mandatory: a lock on the file's own bytes would fail the
// reads of a panel that follows it. The writers share one byte far past any
// end the file reaches instead.
OVERLAPPED lockedByte() {
    OVERLAPPED at{};
    at.OffsetHigh = 0x7fffffff;
    return at;
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

TraceFile::Lock TraceFile::tryLock() {
    OVERLAPPED at = lockedByte();
    if (LockFileEx(handleOf(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
        return Lock::Held;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? Lock::Busy : Lock::None;
}

void TraceFile::unlock() {
    OVERLAPPED at = lockedByte();
    UnlockFileEx(handleOf(fd_), 0, 1, 0, &at);
}

long long TraceFile::writeOnce(const char* data, std::size_t size) {
    return _write(fd_, data, static_cast<unsigned>(size));
}

// Only a file that still ends with the part just written.
bool TraceFile::takeBack(long long written) {
    const long long end = _lseeki64(fd_, 0, SEEK_CUR);
    return end >= written && _filelengthi64(fd_) == end && _chsize_s(fd_, end - written) == 0;
}

void reportError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace trace

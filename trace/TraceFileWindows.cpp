#include "trace/TraceFile.h"

#include "win32/Environment.h"
#include "win32/WideText.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace trace {

using win32::narrow;
using win32::widen;

TraceFile::~TraceFile() {
    if (fd_ >= 0) {
        _close(fd_);
    }
}

// Binary, so that a line is exactly the bytes built, one write each.
const char* TraceFile::open(const char* path) {
    fd_ = _wopen(widen(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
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

namespace {

// What the C runtime says of WriteFile's errors, for the report.
constexpr std::array<std::pair<DWORD, int>, 6> ErrnoOf{{
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
}};

int errnoOf(DWORD error) {
    for (const auto& [known, number] : ErrnoOf) {
        if (known == error) {
            return number;
        }
    }
    return EIO;
}

} // namespace

// The seek to the end and the write that the C runtime's _write makes, but
// with the count of what went even when the write fails part way: wine's
// msvcrt gives -1 for a write that only part went, and the part would stay
// for the next line to run into.
long long TraceFile::writeOnce(const char* data, std::size_t size) {
    lineStart_ = _lseeki64(fd_, 0, SEEK_END);
    if (lineStart_ < 0) {
        return -1;
    }
    DWORD written = 0;
    if (!WriteFile(handleOf(fd_), data, static_cast<DWORD>(size), &written, nullptr) &&
        written == 0) {
        errno = errnoOf(GetLastError());
        return -1;
    }
    return written;
}

// No other writer has written since: the line's writer still holds the lock.
void TraceFile::takeBackAbandonedLine() {
    if (lineStart_ >= 0 && _filelengthi64(fd_) > lineStart_) {
        _chsize_s(fd_, lineStart_);
    }
    lineStart_ = -1;
}

// Only a file that still ends with the part just written.
bool TraceFile::takeBack(long long written) {
    const long long end = _lseeki64(fd_, 0, SEEK_CUR);
    return end >= written && _filelengthi64(fd_) == end && _chsize_s(fd_, end - written) == 0;
}

std::string environmentVariable(const char* name) {
    return narrow(win32::environmentVariable(widen(name).c_str()).value_or(L""));
}

void reportError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace trace

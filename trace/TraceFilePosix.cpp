#include "trace/TraceFile.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trace {

namespace {

// The signals a write can raise in the writing thread: SIGPIPE on a pipe
// without a reader, SIGXFSZ past the file size limit.
constexpr std::array WriteSignals{SIGPIPE, SIGXFSZ};

// One write(2) with those signals held back in this thread alone, so that the
// program's own handlers and dispositions stay as they are; a signal that this
// write raised is taken from the pending set before the mask is restored.
// One already pending before (the program's own, held back by it) is left.
ssize_t writeWithoutSignals(int fd, const char* data, std::size_t size) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : WriteSignals) {
        sigaddset(&held, signal);
    }
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &held, &saved);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    for (int signal : WriteSignals) {
        if (sigismember(&saved, signal)) {
            sigpending(&pendingBefore);
            break;
        }
    }

    const ssize_t written = ::write(fd, data, size);
    const int error = errno;

    if (written < 0 || static_cast<std::size_t>(written) < size) {
        sigset_t pending;
        sigpending(&pending);
        for (int signal : WriteSignals) {
            if (sigismember(&pending, signal) && !sigismember(&pendingBefore, signal)) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, signal);
                const timespec now{};
                sigtimedwait(&one, nullptr, &now);
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return written;
}

} // namespace

TraceFile::~TraceFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

const char* TraceFile::open(const char* path) {
    fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        return nullptr;
    }
    const int error = errno;
    struct stat status {};
    if (error == ENXIO && stat(path, &status) == 0 && S_ISFIFO(status.st_mode)) {
        return "no process reads the FIFO yet";
    }
    return std::strerror(error);
}

// A record lock on the whole file: one per process, so that a child forked
// with the same open file is a writer of its own too.
TraceFile::Lock TraceFile::tryLock() {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd_, F_SETLK, &whole) == 0) {
        return Lock::Held;
    }
    return errno == EACCES || errno == EAGAIN || errno == EINTR ? Lock::Busy : Lock::None;
}

void TraceFile::unlock() {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd_, F_SETLK, &whole);
}

long long TraceFile::writeOnce(const char* data, std::size_t size) {
    return writeWithoutSignals(fd_, data, size);
}

void TraceFile::takeBackAbandonedLine() {}

// Only a regular file that still ends with the part just written: a terminal
// or a device keeps what it took, and a file that grew meanwhile (a writer
// that takes no lock) keeps the other writer's lines.
bool TraceFile::takeBack(long long written) {
    struct stat status {};
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && end >= written &&
           status.st_size == end && ftruncate(fd_, end - written) == 0;
}

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void reportError(std::string_view text) {
    writeWithoutSignals(STDERR_FILENO, text.data(), text.size());
}

} // namespace trace

#include "ui/qt/CloseOnSignal.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 2> Signals{SIGINT, SIGTERM};

// The pipe's write end, for the handler; set before the handler is installed.
int signalPipe = -1;

// Async-signal-safe calls only. When the pipe is full it already holds a
// wake-up, so a lost byte loses nothing.
extern "C" void writeToPipe(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(signalPipe, &byte, 1);
    errno = savedErrno;
}

// Non-blocking, so that neither the handler nor the drain can hang; not
// inherited by anything the program might start.
std::array<int, 2> makePipe() {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    for (int fd : ends) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return ends;
}

} // namespace

CloseOnSignal::CloseOnSignal(QObject* parent)
    : QObject(parent), pipe_(makePipe()),
      notifier_(new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignal::onSignal);
    signalPipe = pipe_[1];

    struct sigaction action {};
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the device's calls carry on undisturbed
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        sigaction(Signals[i], &action, &previous_[i]);
    }
}

CloseOnSignal::~CloseOnSignal() {
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        sigaction(Signals[i], &previous_[i], nullptr);
    }
    signalPipe = -1;
    notifier_->setEnabled(false);
    close(pipe_[0]);
    close(pipe_[1]);
}

// However many signals came, the windows are closed once; and a window that
// has already unloaded does not unload again.
void CloseOnSignal::onSignal() {
    char bytes[16];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    QApplication::closeAllWindows();
}

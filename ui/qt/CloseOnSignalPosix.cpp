#include "ui/qt/CloseOnSignal.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals that ask a program to end: the terminal's hangup, Ctrl-C, kill.
// SIGQUIT keeps its own meaning, to end at once with a core dump.
constexpr std::array<int, 3> Signals{SIGHUP, SIGINT, SIGTERM};

// The pipe's write end, for the handler; set before the handler is installed.
int signalPipe = -1;
// Whether a signal has come already; the handlers never interrupt each other.
volatile sig_atomic_t signalled = 0;

// Async-signal-safe calls only. The first signal wakes the event loop, which
// closes the windows once it runs again; a second ends the program at once,
// for when the first cannot be handled (the device library hangs in a call).
// When the pipe is full it already holds a wake-up, so a lost byte loses
// nothing.
extern "C" void onSignalArrived(int signalNumber) {
    if (signalled) {
        _exit(128 + signalNumber);
    }
    signalled = 1;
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
    signalled = 0;

    struct sigaction action {};
    action.sa_handler = onSignalArrived;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : Signals) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    action.sa_flags = SA_RESTART; // the device's calls carry on undisturbed
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        sigaction(Signals[i], nullptr, &previous_[i]);
        // A signal ignored from the start (nohup, a shell's background job)
        // stays ignored.
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(Signals[i], &action, nullptr);
        }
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

// A window that has already unloaded does not unload again.
void CloseOnSignal::onSignal() {
    char bytes[16];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    emit closing();
    QApplication::closeAllWindows();
}

#pragma once

#include <QObject>

#include <array>

#include <signal.h>

class QSocketNotifier;

// SIGINT and SIGTERM (Ctrl-C in the terminal, or kill) end the program the way
// closing its window does: the window unloads, so the device gets its close,
// and the program ends with status 0. A signal handler may not call Qt, so the
// handler only writes to a pipe; the event loop watches the pipe and closes the
// windows from there. POSIX only. The previous handlers come back when it goes.
class CloseOnSignal : public QObject {
    Q_OBJECT

public:
    // Throws std::system_error when the system refuses the pipe.
    explicit CloseOnSignal(QObject* parent = nullptr);
    ~CloseOnSignal() override;

private:
    void onSignal();

    std::array<int, 2> pipe_{-1, -1}; // read end, write end
    QSocketNotifier* notifier_;
    std::array<struct sigaction, 2> previous_{};
};

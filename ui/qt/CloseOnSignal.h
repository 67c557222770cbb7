#pragma once

#include <QObject>

#include <array>

#include <signal.h>

class QSocketNotifier;

// SIGHUP, SIGINT and SIGTERM (the terminal closed, Ctrl-C in it, or kill) end
// the program the way closing its window does: the window unloads, so the
// device gets its close, and the program ends with status 0. A second one,
// while the first waits for the event loop, ends the program at once with
// status 128 + the signal. A signal ignored at the start stays ignored. A
// signal handler may not call Qt, so the handler only writes to a pipe; the
// event loop watches the pipe and closes the windows from there. POSIX only.
// The previous handlers come back when it goes. closing() comes first, so that
// what the close does can know that nobody may be there to answer a box.
class CloseOnSignal : public QObject {
    Q_OBJECT

public:
    // Throws std::system_error when the system refuses the pipe.
    explicit CloseOnSignal(QObject* parent = nullptr);
    ~CloseOnSignal() override;

signals:
    void closing();

private:
    void onSignal();

    std::array<int, 2> pipe_{-1, -1}; // read end, write end
    QSocketNotifier* notifier_;
    std::array<struct sigaction, 3> previous_{};
};

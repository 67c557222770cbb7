#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;

namespace panel {

// The file system's word (inotify) that one file was written to, truncated,
// changed in its rights, moved or removed: told once for a burst. A writer's
// appends come in bursts (a tick's six calls, 20 to 130 us apart), and a
// burst read and drawn at once costs a sixth of the same read line by line.
// So a wake-up waits a moment for the rest of its burst, then takes every
// event queued meanwhile. The wait costs no CPU, and is shorter than a
// paint's own round trip to the X server; a timer's wake-up instead would
// cost nearly as much as a second read and redraw.
class FileWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::microseconds BurstWait{250};

    explicit FileWatch(QObject* parent = nullptr);
    ~FileWatch() override;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches the file at the path now: the watch stays with it, wherever
    // it is moved. False, with nothing watched, if it cannot be watched.
    bool watch(const QString& path);
    void clear();

signals:
    void changed();

private:
    void wake();

    int fd_ = -1;
    int wd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace panel

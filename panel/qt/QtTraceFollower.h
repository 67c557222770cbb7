#pragma once

#include "panel/TraceFollower.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <span>
#include <string_view>

namespace panel {

// A TraceFollower in Qt's event loop: its file system watch wakes it through a
// QSocketNotifier, each further slice is read from a zero timer, after what
// waits in the loop, a timer looks at the file again when that is due, and
// what it reads is handed on as signals.
class QtTraceFollower : public QObject, private TraceFollower::Reader {
    Q_OBJECT

public:
    // The path as the system's bytes.
    explicit QtTraceFollower(std::string_view path, QObject* parent = nullptr);
    // Asks for the first look at the file, from the event loop (so that the
    // window is shown before anything is read); from then on the file system
    // wakes it.
    void start() { nextSlice_.start(); }

    const TraceFollower& follower() const { return follower_; }

signals:
    void restarted();
    // Each line with what trace::readLine makes of it, read[i] of lines[i];
    // valid during the call only.
    void linesRead(std::span<const std::string_view> lines, std::span<const trace::TraceLine> read);
    // After each read, from the loop or on the watch's notification, once its
    // lines are handed on: whether more is left to read (a long trace being
    // caught up with), so that what is shown may wait for the end of the slice.
    void sliceRead(bool more);
    void followingChanged(bool following);

private:
    void onRestart() override { emit restarted(); }
    void onLines(std::span<const std::string_view> lines,
                 std::span<const trace::TraceLine> read) override {
        emit linesRead(lines, read);
    }
    void onFollowingChanged(bool following) override { emit followingChanged(following); }
    void readOnLater(bool more);

    TraceFollower follower_;
    QSocketNotifier watch_{QSocketNotifier::Read}; // gone before the follower's watch
    QTimer nextSlice_;
    QTimer lookAgain_;
};

} // namespace panel

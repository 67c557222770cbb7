#include "panel/qt/QtTraceFollower.h"

namespace panel {

QtTraceFollower::QtTraceFollower(std::string_view path, QObject* parent)
    : QObject(parent), follower_(path, *this) {
    nextSlice_.setSingleShot(true);
    nextSlice_.setInterval(0);
    connect(&nextSlice_, &QTimer::timeout, this, [this] { readOnLater(follower_.look()); });
    lookAgain_.setSingleShot(true);
    connect(&lookAgain_, &QTimer::timeout, this, [this] { readOnLater(follower_.lookAgain()); });
    if (follower_.watchFd() >= 0) {
        watch_.setSocket(follower_.watchFd());
        connect(&watch_, &QSocketNotifier::activated, this,
                [this] { readOnLater(follower_.wake()); });
        watch_.setEnabled(true);
    }
}

// Every step looked at the file or read it, so the next look again is due
// from then.
void QtTraceFollower::readOnLater(bool more) {
    emit sliceRead(more);
    if (more) {
        nextSlice_.start(); // the end is not reached yet
    }
    lookAgain_.start(follower_.lookAgainIn());
}

} // namespace panel

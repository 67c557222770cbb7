#pragma once

#include "clock/BlinkClockState.h"

#include <QObject>

// The blink clock in Qt's event loop: the rules of BlinkClockState, each tick
// delivered as the Timer signal on the UI thread, in Qt's modal loops (a
// message box, a menu) as in its main loop. The event loop watches the kernel
// timer's handle.
class BlinkClock : public QObject, public BlinkClockState {
    Q_OBJECT

public:
    explicit BlinkClock(QObject* parent = nullptr);

signals:
    void Timer();

private:
    void onExpired();
};

/*
 * Turns a wake-up of the kernel timer's descriptor into at most one Timer signal, emitted when
 * expired() confirms it.
 */
#include "ui/qt/BlinkClock.h"

#include <QSocketNotifier>

// The notifier is our child.
BlinkClock::BlinkClock(QObject* parent) : QObject(parent) {
    auto* notifier = new QSocketNotifier(handle(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &BlinkClock::onExpired);
}

void BlinkClock::onExpired() {
    if (expired()) {
        emit Timer();
    }
}

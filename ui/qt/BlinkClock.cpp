#include "ui/qt/BlinkClock.h"

#include <chrono>

#if defined(LEDBLINKER_KERNEL_TIMER)
#include "ui/KernelTimer.h"
#include <QSocketNotifier>
#else
#include <QTimer>
#endif

#if defined(LEDBLINKER_KERNEL_TIMER)

// The event loop watches the kernel timer's handle; the notifier is our child.
BlinkClock::BlinkClock(QObject* parent)
    : QObject(parent), kernelTimer_(std::make_unique<KernelTimer>()) {
    auto* notifier = new QSocketNotifier(kernelTimer_->handle(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &BlinkClock::onExpired);
}

void BlinkClock::arm() {
    if (enabled_ && interval_ > 0) {
        kernelTimer_->start(std::chrono::milliseconds(interval_));
    } else {
        kernelTimer_->stop();
    }
}

void BlinkClock::onExpired() {
    if (kernelTimer_->expirations() > 0) {
        emit Timer();
    }
}

#else

// Without a kernel timer of our own, Qt's precise timer is the closest.
BlinkClock::BlinkClock(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &BlinkClock::onExpired);
}

void BlinkClock::arm() {
    if (enabled_ && interval_ > 0) {
        timer_->start(interval_);
    } else {
        timer_->stop();
    }
}

void BlinkClock::onExpired() {
    emit Timer();
}

#endif

BlinkClock::~BlinkClock() = default;

void BlinkClock::setInterval(int ms) {
    interval_ = ms < 0 ? 0 : ms;
    arm();
}

void BlinkClock::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    arm();
}

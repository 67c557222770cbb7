#pragma once

#include <QObject>

#include <memory>

#if defined(__linux__)
#define LEDBLINKER_KERNEL_TIMER 1
class KernelTimer;
#else
class QTimer;
#endif

// A timer control: Interval in milliseconds (0 gives no ticks) and Enabled.
// Ticks lie on a fixed grid from the moment it is armed, each delivered as the
// Timer signal on the UI thread as close to its instant as the kernel allows.
// After a stall the missed ticks give one Timer, and the grid goes on.
class BlinkClock : public QObject {
    Q_OBJECT

public:
    explicit BlinkClock(QObject* parent = nullptr);
    ~BlinkClock() override;

    int interval() const { return interval_; }
    bool isEnabled() const { return enabled_; }

    // While enabled, a new interval lays the grid afresh from now.
    void setInterval(int ms);
    void setEnabled(bool enabled);

signals:
    void Timer();

private:
    void arm();
    void onExpired();

    int interval_ = 0;
    bool enabled_ = false;
#if defined(LEDBLINKER_KERNEL_TIMER)
    std::unique_ptr<KernelTimer> kernelTimer_;
#else
    QTimer* timer_;
#endif
};

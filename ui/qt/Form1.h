#pragma once

#include "blinker/LedBlinker.h"

#include <QWidget>

class BlinkClock;
class QPushButton;

// The program's only window: one button that starts the blinking, one timer
// that drives it, and the unload that closes the device. It handles these
// three events and no others.
class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);

protected:
    // The unload: never cancelled.
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    void Timer1_Timer();

    blinker::LedBlinker blinker_;
    QPushButton* Command1;
    BlinkClock* Timer1;
    bool unloaded_ = false;
};

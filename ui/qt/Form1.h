#pragma once

#include "ui/Form1Core.h"

#include <QWidget>

class BlinkClock;
class QPushButton;

// The program's only window: one button that starts the blinking, one timer
// that drives it, and the unload that closes the device. It handles these
// three events and no others, and hands each to Form1's behaviour.
class Form1 : public QWidget, private ui::Form1Core::Window {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);

protected:
    // The unload: never cancelled, but it waits for a device call that is
    // running, and the window goes when the call has returned.
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    void Timer1_Timer();

    void armTimer(int periodMs) override;
    void stopTimer() override;
    void closeWindow() override;
    void callReturned() override;

    ui::Form1Core core_{*this};
    QPushButton* Command1;
    BlinkClock* Timer1;
};

#include "ui/Form1Core.h"

#include "blinker/LedChannels.h"

namespace ui {

namespace {

// Marks a device call as running for as long as it lasts, also when it throws.
class RunningCall {
public:
    explicit RunningCall(bool& inCall) : inCall_(inCall) { inCall_ = true; }
    ~RunningCall() { inCall_ = false; }
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    bool& inCall_;
};

} // namespace

// The window is told of a call that returned; one that threw ends the program.
template <typename Call> void Form1Core::deviceCall(Call call) {
    {
        const RunningCall running(inCall_);
        call();
    }
    window_.callReturned();
}

// A press during a call would start the device inside its own start; a second
// press after it starts again and lays the grid afresh.
void Form1Core::Command1_Click() {
    if (unloaded_ || inCall_) {
        return;
    }
    deviceCall([this] { blinker_.Start(); });
    if (closeAsked_) {
        closeIfAsked();
    } else {
        window_.armTimer(blinker::BlinkPeriodMs);
    }
}

// A tick that comes during a call is dropped, as are the grid points that
// pass during the tick's own calls: the next tick comes on the grid.
void Form1Core::Timer1_Timer() {
    if (unloaded_ || inCall_) {
        return;
    }
    deviceCall([this] { blinker_.Tick(); });
    closeIfAsked();
}

// Never cancelled, and never run twice; a close asked for during the unload's
// own call is the same close.
bool Form1Core::Form_Unload() {
    if (inCall_) {
        closeAsked_ = true;
        return false;
    }
    if (!unloaded_) {
        unload();
    }
    return true;
}

// The timer goes with the Stop: no tick follows it.
void Form1Core::unload() {
    unloaded_ = true;
    deviceCall([this] { blinker_.Stop(); });
    closeAsked_ = false;
    window_.stopTimer();
}

void Form1Core::closeIfAsked() {
    if (closeAsked_) {
        unload();
        window_.closeWindow();
    }
}

} // namespace ui

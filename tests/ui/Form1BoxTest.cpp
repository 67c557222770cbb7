// Form1 against a device library that shows a box of its own inside one of
// its calls (tests/boxlib), in Qt's offscreen platform. While the box runs the
// event loop, Form1 is pressed, ticks come and it is closed: none of it may
// make a device call inside the call that shows the box, and the close comes
// once that call has returned.

#include "support/BlinkRun.h"
#include "support/SimTrace.h"
#include "ui/qt/BlinkClock.h"
#include "ui/qt/Form1.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing::ElementsAreArray;
using testsupport::BlinkRun;
using testsupport::readRun;
using testsupport::SimTrace;
using testsupport::StartCalls;

namespace {

QMessageBox* shownBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->windowTitle() == "rakjov") {
            return box;
        }
    }
    return nullptr;
}

std::vector<std::string> withClose(std::vector<std::string> calls) {
    calls.emplace_back("CloseJovDevice()");
    return calls;
}

class Form1BoxTest : public testing::Test {
protected:
    Form1BoxTest() {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QObject::connect(timer(), &BlinkClock::Timer, [this] { ++ticks_; });
    }

    // The call that shows the box: set before the library's first call.
    static void boxAt(const char* call) { testsupport::setEnvironment("RAKJOV_BOX_AT", call); }

    // Runs whileUp inside the box's own loop as soon as the box is up, then
    // dismisses the box with its button.
    void whenTheBoxIsUp(std::function<void()> whileUp) {
        QObject::connect(&poll_, &QTimer::timeout, [this, whileUp] {
            QMessageBox* box = shownBox();
            if (!box || boxSeen_) {
                return;
            }
            boxSeen_ = true;
            poll_.stop();
            whileUp();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        poll_.start(5);
    }

    // Waits for the timer's next tick, whatever Form1 does with it.
    void waitForTick() {
        const int before = ticks_;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks_ > before; }, 2000)) << "no tick came";
    }

    // A press and a close inside a device call: the press starts nothing, and
    // the window stays until the call has returned (Qt itself answers a close
    // asked for inside the window's own close).
    void pressAndClose() {
        click();
        form.close();
        EXPECT_TRUE(form.isVisible());
    }

    QPushButton* button() { return form.findChild<QPushButton*>("Command1"); }
    BlinkClock* timer() { return form.findChild<BlinkClock*>("Timer1"); }
    void click() { QTest::mouseClick(button(), Qt::LeftButton); }

    // After the close nothing follows: no tick, no call.
    void expectNothingAfterTheClose(const std::vector<std::string>& expected) {
        EXPECT_TRUE(boxSeen_) << "the library showed no box";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 3000));
        EXPECT_FALSE(timer()->isEnabled());
        QTest::qWait(300);
        EXPECT_THAT(trace.signatures(), ElementsAreArray(expected));
    }

    SimTrace trace;
    Form1 form;
    QTimer poll_;
    bool boxSeen_ = false;
    int ticks_ = 0;
};

TEST_F(Form1BoxTest, APressAndACloseDuringTheStartWaitForTheStartThenCloseOnce) {
    boxAt("InitJovLibraries");
    whenTheBoxIsUp([&] {
        pressAndClose();
        EXPECT_THAT(trace.signatures(), ElementsAreArray({"InitJovLibraries()"}));
    });
    click();
    expectNothingAfterTheClose(withClose(StartCalls));
}

// The timer keeps running through the second start; its ticks are dropped
// then, and none is made up for after the call.
TEST_F(Form1BoxTest, TicksDuringASecondStartAreDropped) {
    boxAt("InitJovLibraries:2");
    click();
    waitForTick();
    whenTheBoxIsUp([&] {
        waitForTick();
        pressAndClose();
    });
    click();
    const std::vector<std::string> calls = trace.signatures();
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.starts, 2);
    ASSERT_GE(calls.size(), StartCalls.size() + 1);
    const std::vector<std::string> last(calls.end() - static_cast<long>(StartCalls.size()) - 1,
                                        calls.end());
    EXPECT_THAT(last, ElementsAreArray(withClose(StartCalls)));
    expectNothingAfterTheClose(calls);
}

TEST_F(Form1BoxTest, APressAndACloseDuringATickWaitForTheTick) {
    boxAt("SetDataBit");
    whenTheBoxIsUp([&] {
        waitForTick();
        pressAndClose();
    });
    click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxSeen_; }, 3000));
    std::vector<std::string> expected = StartCalls;
    for (const char* line : {"0,5", "0,4", "0,7", "0,6", "1,1", "1,3"}) {
        expected.push_back(std::string("SetDataBit(") + line + ",-1)");
    }
    expectNothingAfterTheClose(withClose(expected));
}

// Inside the unload's own call the window is already unloaded: a press, a
// tick and a second close reach nothing, and the window goes once.
TEST_F(Form1BoxTest, APressATickAndASecondCloseDuringTheUnloadReachNothing) {
    boxAt("CloseJovDevice");
    click();
    waitForTick();
    whenTheBoxIsUp([&] {
        waitForTick();
        pressAndClose();
    });
    EXPECT_TRUE(form.close());
    const std::vector<std::string> calls = trace.signatures();
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.starts, 1);
    EXPECT_EQ(run.closes, 1);
    ASSERT_FALSE(run.order.empty());
    EXPECT_EQ(run.order.back(), "close");
    expectNothingAfterTheClose(calls);
}

} // namespace

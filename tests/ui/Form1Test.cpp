// The window against the real simulated library, in Qt's offscreen platform.

#include "ui/qt/Form1.h"
#include "support/BlinkRun.h"
#include "support/SimTrace.h"
#include "ui/qt/BlinkClock.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using testing::ElementsAreArray;
using testsupport::BlinkRun;
using testsupport::expectAlternating;
using testsupport::expectOnTheGrid;
using testsupport::expectTwoStartsAndTheBlinkingGoesOn;
using testsupport::readRun;
using testsupport::SimTrace;
using testsupport::StartCalls;

namespace {

// Read from the steady clock, which never steps back. The close test compares it with the batch
// times in the trace, so both have to count from the same epoch.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Form1Test : public testing::Test {
protected:
    // The window has to be active for its button to hold the keyboard focus, and exposed before
    // input is sent. EXPECT, not ASSERT, because a constructor can't return early from a failed
    // check.
    Form1Test() {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // Found by object name and type: with either changed the lookup gives null, so tests that
    // check the child itself assert on it first.
    QPushButton* button() { return form.findChild<QPushButton*>("Command1"); }
    BlinkClock* timer() { return form.findChild<BlinkClock*>("Timer1"); }
    void click() { QTest::mouseClick(button(), Qt::LeftButton); }

    // Declared before the form, so it is built first and destroyed last, and outlives whatever the
    // form does in its destructor.
    SimTrace trace;
    Form1 form;
};

TEST_F(Form1Test, ShowsOneButtonAtItsPlace) {
    EXPECT_EQ(form.windowTitle(), "Form1");
    // The size without the window frame, so it doesn't depend on the platform's decoration.
    EXPECT_EQ(form.size(), QSize(312, 213));
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->text(), "Click to start");
    EXPECT_EQ(button()->geometry(), QRect(88, 48, 129, 33));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(button()->isVisible());

    // Searches children at every depth: the button must be the one place where the keyboard focus
    // can go.
    std::vector<QWidget*> focusable;
    for (QWidget* child : form.findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus) {
            focusable.push_back(child);
        }
    }
    EXPECT_EQ(focusable, std::vector<QWidget*>{button()});
    EXPECT_EQ(form.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(button()->hasFocus());
}

// The icon of the desktop entry, whole, however it is read.
TEST_F(Form1Test, CarriesTheProgramsIcon) {
    const QIcon icon = form.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    const QImage file(QStringLiteral(":/icons/ledblinker.png"));
    ASSERT_FALSE(file.isNull());
    // Both through a pixmap, as the window system gets them.
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).toImage(), QPixmap::fromImage(file).toImage());
}

TEST_F(Form1Test, NothingTouchesTheDeviceBeforeAPress) {
    // Longer than the 200 ms period, so a timer running by mistake would have ticked by now.
    QTest::qWait(300);
    EXPECT_TRUE(trace.calls().empty());
    ASSERT_NE(timer(), nullptr);
    EXPECT_FALSE(timer()->isEnabled());
    EXPECT_EQ(timer()->interval(), 0);
}

TEST_F(Form1Test, APressStartsTheDeviceAndArmsTheTimer) {
    click();
    // The click is handled before click() returns and the match is exact, so a batch sent at once,
    // without waiting a period, would fail here.
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
    EXPECT_EQ(timer()->interval(), 200);
    EXPECT_TRUE(timer()->isEnabled());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), "Click to start");
}

TEST_F(Form1Test, SpaceOnTheFocusedButtonPressesIt) {
    // A button fires on the release of Space; keyClick sends both press and release.
    QTest::keyClick(button(), Qt::Key_Space);
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
}

// The first batch comes one full period after the press, then one each
// period on the grid, or none for a point that a busy machine let pass by
// more than a quarter of the period; the precision is a benchmark's.
TEST_F(Form1Test, TicksComeOnePeriodAfterThePressThenEveryPeriod) {
    click();
    // Grid points fall at 200, 400, 600, 800 and 1000 ms: five batches, with room for one skipped
    // point or one more if the wait overruns to 1200 ms.
    QTest::qWait(1100);
    const BlinkRun run = readRun(trace.calls());
    ASSERT_EQ(run.starts, 1);
    ASSERT_GE(run.batchTimes.size(), 4U);
    ASSERT_LE(run.batchTimes.size(), 6U);
    expectAlternating(run.batchValues);
    expectOnTheGrid(run, run.armedTimes[0]);
}

TEST_F(Form1Test, CloseAfterBlinkingClosesTheDeviceOnceAndNoTickFollows) {
    click();
    // Spans the points at 200 and 400 ms, so there are batches to compare with the close.
    QTest::qWait(500);
    form.close();
    const std::int64_t closed = nowNs();
    // Over two more periods, in which a timer left running would show itself after the close.
    QTest::qWait(500);
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.closes, 1);
    ASSERT_FALSE(run.order.empty());
    EXPECT_EQ(run.order.back(), "close");
    EXPECT_LT(run.batchTimes.back(), closed);
    EXPECT_EQ(trace.calls().back().result, 0);
}

TEST_F(Form1Test, CloseWithoutAPressOnlyClosesTheNeverOpenedReference) {
    form.close();
    QTest::qWait(300);
    const auto calls = trace.calls();
    // Stops here on an empty trace, before the first call is read.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].call, "CloseJovDevice");
    EXPECT_TRUE(calls[0].refZero);
}

TEST_F(Form1Test, ASecondCloseDoesNotCloseTheDeviceAgain) {
    form.close();
    form.close();
    // Without a press there are no start calls, so the one call is the first close's.
    EXPECT_EQ(trace.calls().size(), 1U);
}

// A press or tick still queued when the window closed reaches nothing.
TEST_F(Form1Test, AfterTheCloseNoPressOrTickReachesTheDevice) {
    click();
    form.close();
    const auto before = trace.signatures();
    // Called and emitted directly, in place of queued events: both get to the form's handlers
    // though the window is hidden and the timer is off.
    button()->click();
    emit timer()->Timer();
    QTest::qWait(300);
    EXPECT_EQ(trace.signatures(), before);
    EXPECT_EQ(before.back(), "CloseJovDevice()");
    EXPECT_FALSE(timer()->isEnabled());
}

TEST_F(Form1Test, TwoPressesStartTwiceAndTheBlinkingGoesOn) {
    click();
    // Puts the second press between the points at 200 and 400 ms, with the timer already running.
    QTest::qWait(300);
    click();
    QTest::qWait(700);
    const BlinkRun run = readRun(trace.calls());
    expectTwoStartsAndTheBlinkingGoesOn(run);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), "Click to start");
    EXPECT_TRUE(timer()->isEnabled());
    EXPECT_EQ(timer()->interval(), 200);
}

TEST_F(Form1Test, AClickBesideTheButtonDoesNothing) {
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(20, 20));
    // The button covers x 88 to 216 and y 48 to 80; this point, 219,58, is level with it but just
    // past its right edge.
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(88 + 129 + 2, 48 + 10));
    QTest::qWait(300);
    EXPECT_TRUE(trace.calls().empty());
}

} // namespace

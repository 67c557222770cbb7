// The window against the real simulated library, in Qt's offscreen platform.

#include "ui/qt/Form1.h"
#include "support/BlinkRun.h"
#include "support/CpuWait.h"
#include "support/SimTrace.h"
#include "ui/qt/BlinkClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testsupport::BlinkRun;
using testsupport::CpuWait;
using testsupport::expectAlternating;
using testsupport::expectOnTheGrid;
using testsupport::expectTwoStartsAndTheBlinkingGoesOn;
using testsupport::nowNs;
using testsupport::readRun;
using testsupport::SimTrace;
using testsupport::StartCalls;

namespace {

constexpr std::int64_t PeriodNs = 200'000'000;

// Counts the close events that reach the window.
class CloseCounter : public QObject {
public:
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        closes += event->type() == QEvent::Close;
        return false;
    }
};

class Form1Test : public testing::Test {
protected:
    Form1Test() {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        cpuWait.read();
    }

    QPushButton* button() { return form.findChild<QPushButton*>("Command1"); }
    BlinkClock* timer() { return form.findChild<BlinkClock*>("Timer1"); }
    void click() { QTest::mouseClick(button(), Qt::LeftButton); }
    std::size_t batches() const { return readRun(trace.calls()).batchTimes.size(); }

    // Runs the event loop until the condition holds, for 60 s at the most (a
    // busy machine may take long), reading cpuWait every 5 ms; whether it
    // came to hold.
    bool runUntil(const std::function<bool()>& condition) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            cpuWait.read();
            if (condition()) {
                loop.quit();
            }
        });
        QTimer::singleShot(60s, &loop, &QEventLoop::quit);
        cpuWait.read();
        if (!condition()) {
            poll.start(5);
            loop.exec();
        }
        return condition();
    }

    CpuWait cpuWait;
    SimTrace trace;
    Form1 form;
};

TEST_F(Form1Test, ShowsOneButtonAtItsPlace) {
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_EQ(form.size(), QSize(312, 213));
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->text(), "Click to start");
    EXPECT_EQ(button()->geometry(), QRect(88, 48, 129, 33));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(button()->isVisible());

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
    QTest::qWait(300);
    EXPECT_TRUE(trace.calls().empty());
    ASSERT_NE(timer(), nullptr);
    EXPECT_FALSE(timer()->isEnabled());
    EXPECT_EQ(timer()->interval(), 0);
}

TEST_F(Form1Test, APressStartsTheDeviceAndArmsTheTimer) {
    click();
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
    EXPECT_EQ(timer()->interval(), 200);
    EXPECT_TRUE(timer()->isEnabled());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), "Click to start");
}

TEST_F(Form1Test, SpaceOnTheFocusedButtonPressesIt) {
    QTest::keyClick(button(), Qt::Key_Space);
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
}

// The first batch comes one full period after the press, then one each
// period on the grid, or none for a point that a busy machine let pass by
// more than a quarter of the period; the precision is a benchmark's.
TEST_F(Form1Test, TicksComeOnePeriodAfterThePressThenEveryPeriod) {
    click();
    ASSERT_TRUE(runUntil([&] { return batches() >= 4; }));
    const BlinkRun run = readRun(trace.calls());
    expectAlternating(run.batchValues);
    expectOnTheGrid(run, cpuWait);
}

// No tick follows in the two periods after the close, as long as a tick may
// come late.
TEST_F(Form1Test, CloseAfterBlinkingClosesTheDeviceOnceAndNoTickFollows) {
    click();
    ASSERT_TRUE(runUntil([&] { return batches() >= 2; }));
    form.close();
    const std::int64_t closed = nowNs();
    runUntil([&] { return nowNs() > closed + 2 * PeriodNs + PeriodNs / 4; });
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
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].call, "CloseJovDevice");
    EXPECT_TRUE(calls[0].refZero);
}

// Two closes from the window system, both there before the window handles
// the first, as when a user closes it twice at once: both reach the window,
// the second after the unload.
TEST_F(Form1Test, ASecondCloseDoesNotCloseTheDeviceAgain) {
    CloseCounter counter;
    form.installEventFilter(&counter);
    QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
    QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
    ASSERT_TRUE(runUntil([&] { return counter.closes == 2; }));
    EXPECT_FALSE(form.isVisible());
    const auto calls = trace.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].call, "CloseJovDevice");
}

// A press or tick still queued when the window closed reaches nothing.
TEST_F(Form1Test, AfterTheCloseNoPressOrTickReachesTheDevice) {
    click();
    form.close();
    const auto before = trace.signatures();
    button()->click();
    emit timer()->Timer();
    QTest::qWait(300);
    EXPECT_EQ(trace.signatures(), before);
    EXPECT_EQ(before.back(), "CloseJovDevice()");
    EXPECT_FALSE(timer()->isEnabled());
}

TEST_F(Form1Test, TwoPressesStartTwiceAndTheBlinkingGoesOn) {
    click();
    ASSERT_TRUE(runUntil([&] { return batches() >= 1; }));
    click();
    ASSERT_TRUE(runUntil([&] { return batches() >= 4; }));
    const BlinkRun run = readRun(trace.calls());
    expectTwoStartsAndTheBlinkingGoesOn(run);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), "Click to start");
    EXPECT_TRUE(timer()->isEnabled());
    EXPECT_EQ(timer()->interval(), 200);
}

TEST_F(Form1Test, AClickBesideTheButtonDoesNothing) {
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(88 + 129 + 2, 48 + 10));
    QTest::qWait(300);
    EXPECT_TRUE(trace.calls().empty());
}

} // namespace

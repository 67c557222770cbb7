// The Windows window against a device library that shows a box of its own
// inside one of its calls (tests/boxlib): MessageBox, whose modal loop
// dispatches Form1's messages. A user on a thread of their own finds the box,
// presses the button and closes the window while it is up, as the system
// delivers them, then dismisses it: none of it may make a device call inside
// the call that shows the box, and the window goes once that call returned.

#include "ReportBoxUser.h"
#include "WindowTest.h"
#include "support/BlinkRun.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testsupport::BlinkRun;
using testsupport::readRun;
using testsupport::StartCalls;

namespace {

constexpr std::int64_t PeriodNs = 200'000'000;

std::vector<std::string> withClose(std::vector<std::string> calls) {
    calls.emplace_back("CloseJovDevice()");
    return calls;
}

class Form1BoxTest : public WindowTest {
protected:
    // The call that shows the box: set before the library's first call.
    static void boxAt(const char* call) { testsupport::setEnvironment("RAKJOV_BOX_AT", call); }

    // From the user's thread while the box is up: two blink periods pass,
    // so that ticks fall due, then a press and a close, each sent and
    // handled before the next; the window must still be there after both.
    void pressAndClose() {
        const std::int64_t up = nowNs();
        while (nowNs() < up + 2 * PeriodNs + PeriodNs / 4) {
            Sleep(10);
        }
        const HWND window = form.window();
        SendMessageW(FindWindowExW(window, nullptr, L"Button", nullptr), BM_CLICK, 0, 0);
        SendMessageW(window, WM_CLOSE, 0, 0);
        windowStayed = IsWindow(window);
        callsWhileUp = trace.signatures();
    }

    // The loop runs (the box may come inside it) until the window has gone;
    // the box was there, and the window stayed while it was up.
    void expectTheBoxAndTheClose(ReportBoxUser& user) {
        EXPECT_EQ(runFor(10s), 0);
        user.join();
        ASSERT_TRUE(user.found) << "the library showed no box";
        EXPECT_THAT(user.text, HasSubstr(L"firmware"));
        EXPECT_TRUE(windowStayed) << "the window went inside the device call";
        EXPECT_EQ(form.window(), nullptr);
        EXPECT_FALSE(form.timer().isEnabled());
    }

    bool windowStayed = false;
    std::vector<std::string> callsWhileUp;
};

TEST_F(Form1BoxTest, APressAndACloseDuringTheStartWaitForTheStartThenCloseOnce) {
    boxAt("InitJovLibraries");
    ReportBoxUser user(nullptr, [&](HWND) { pressAndClose(); });
    click();
    expectTheBoxAndTheClose(user);
    EXPECT_THAT(callsWhileUp, ElementsAreArray({"InitJovLibraries()"}));
    EXPECT_THAT(trace.signatures(), ElementsAreArray(withClose(StartCalls)));
}

// Ticks that fall due during the second start are dropped, and none is made
// up for after it.
TEST_F(Form1BoxTest, TicksDuringASecondStartAreDropped) {
    boxAt("InitJovLibraries:2");
    click();
    ASSERT_TRUE(runUntil([&] { return !readRun(trace.calls()).batchTimes.empty(); }));
    ReportBoxUser user(nullptr, [&](HWND) { pressAndClose(); });
    click();
    expectTheBoxAndTheClose(user);
    const std::vector<std::string> calls = trace.signatures();
    EXPECT_EQ(readRun(trace.calls()).starts, 2);
    ASSERT_GE(calls.size(), StartCalls.size() + 1);
    const std::vector<std::string> last(calls.end() - static_cast<long>(StartCalls.size()) - 1,
                                        calls.end());
    EXPECT_THAT(last, ElementsAreArray(withClose(StartCalls)));
}

TEST_F(Form1BoxTest, APressAndACloseDuringATickWaitForTheTick) {
    boxAt("SetDataBit");
    ReportBoxUser user(nullptr, [&](HWND) { pressAndClose(); });
    click();
    expectTheBoxAndTheClose(user);
    std::vector<std::string> expected = StartCalls;
    for (const char* line : {"0,5", "0,4", "0,7", "0,6", "1,1", "1,3"}) {
        expected.push_back(std::string("SetDataBit(") + line + ",-1)");
    }
    EXPECT_THAT(trace.signatures(), ElementsAreArray(withClose(expected)));
}

// Inside the unload's own call the window is still there: a press and a
// second close reach it, and nothing more reaches the device.
TEST_F(Form1BoxTest, APressATickAndASecondCloseDuringTheUnloadReachNothing) {
    boxAt("CloseJovDevice");
    click();
    ASSERT_TRUE(runUntil([&] { return !readRun(trace.calls()).batchTimes.empty(); }));
    ReportBoxUser user(nullptr, [&](HWND) { pressAndClose(); });
    PostMessageW(form.window(), WM_CLOSE, 0, 0);
    expectTheBoxAndTheClose(user);
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.starts, 1);
    EXPECT_EQ(run.closes, 1);
    ASSERT_FALSE(run.order.empty());
    EXPECT_EQ(run.order.back(), "close");
}

// Ending the session would take the window inside the call: while the box
// is up the window refuses it, and one that comes anyway (WM_ENDSESSION with
// TRUE, as when the user ends the session regardless) makes no call there;
// the device gets its one close once the call has returned.
TEST_F(Form1BoxTest, TheEndOfTheSessionDuringATickIsRefusedAndWaitsForTheTick) {
    boxAt("SetDataBit");
    LRESULT answer = TRUE;
    ReportBoxUser user(nullptr, [&](HWND) {
        const HWND window = form.window();
        answer = SendMessageW(window, WM_QUERYENDSESSION, 0, 0);
        SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        windowStayed = IsWindow(window);
        callsWhileUp = trace.signatures();
    });
    click();
    expectTheBoxAndTheClose(user);
    EXPECT_EQ(answer, FALSE) << "the end of the session taken inside a device call";
    std::vector<std::string> started = StartCalls;
    started.emplace_back("SetDataBit(0,5,-1)");
    EXPECT_THAT(callsWhileUp, ElementsAreArray(started));
    EXPECT_EQ(readRun(trace.calls()).closes, 1);
    EXPECT_EQ(trace.signatures().back(), "CloseJovDevice()");
}

// Refused while the box was up, the end of the session is taken once the
// call has returned, and closes the device as the user's close does.
TEST_F(Form1BoxTest, AfterTheCallTheSessionMayEnd) {
    boxAt("SetDataBit");
    LRESULT answer = TRUE;
    ReportBoxUser user(
        nullptr, [&](HWND) { answer = SendMessageW(form.window(), WM_QUERYENDSESSION, 0, 0); });
    click();
    ASSERT_TRUE(runUntil([&] { return readRun(trace.calls()).batchTimes.size() >= 2; }));
    user.join();
    EXPECT_EQ(answer, FALSE);
    EXPECT_EQ(SendMessageW(form.window(), WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(form.window(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(form.window(), nullptr);
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.closes, 1);
    EXPECT_EQ(run.order.back(), "close");
}

// A library that asks the message loop to end inside a call (PostQuitMessage),
// with or without a box of its own after it, whose loop the request ends at
// once: the loop ends once the call has returned, the device closed first,
// once. Asked inside the close that the user asked for, it ends nothing more.
struct QuitAt {
    const char* call;
    const char* does;
    bool closed;
    std::vector<std::string> order;
};

class Form1QuitTest : public Form1BoxTest, public testing::WithParamInterface<QuitAt> {};

TEST_P(Form1QuitTest, TheLoopEndsWithTheDeviceClosedOnceAfterTheCall) {
    boxAt(GetParam().call);
    testsupport::setEnvironment("RAKJOV_BOX_DOES", GetParam().does);
    click();
    if (GetParam().closed) {
        PostMessageW(form.window(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(runFor(5s), 0) << "the loop did not end";
    EXPECT_EQ(form.window(), nullptr) << "the window stayed after the quit";
    const BlinkRun run = readRun(trace.calls());
    if (GetParam().closed) {
        EXPECT_EQ(run.closes, 1);
        ASSERT_FALSE(run.order.empty());
        EXPECT_EQ(run.order.back(), "close");
    } else {
        EXPECT_THAT(run.order, ElementsAreArray(GetParam().order));
    }
    EXPECT_FALSE(form.timer().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Form1QuitTest,
    testing::Values(QuitAt{"InitJovLibraries", "quit", false, {"start", "close"}},
                    QuitAt{"SetDataBit:3", "quit", false, {"start", "tick", "close"}},
                    QuitAt{"SetDataBit:3", "quit,box", false, {"start", "tick", "close"}},
                    QuitAt{"CloseJovDevice", "quit", true, {}}));

} // namespace

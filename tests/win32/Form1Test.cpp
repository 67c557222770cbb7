// The Windows window against the real simulated library, under wine in an X
// server of its own: the cases of the Qt window's test, one by one, driven
// with the messages the system sends (BM_CLICK, WM_CLOSE, keys, mouse).

#include "WindowTest.h"
#include "support/BlinkRun.h"
#include "ui/Form1Geometry.h"
#include "ui/win32/ConsoleClose.h"
#include "win32/Dpi.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testsupport::BlinkRun;
using testsupport::expectAlternating;
using testsupport::expectOnTheGrid;
using testsupport::expectTwoStartsAndTheBlinkingGoesOn;
using testsupport::readRun;
using testsupport::StartCalls;

namespace {

constexpr std::int64_t MsNs = 1'000'000;

std::wstring textOf(HWND window) {
    std::wstring text(256, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

BOOL CALLBACK addChild(HWND child, LPARAM children) {
    reinterpret_cast<std::vector<HWND>*>(children)->push_back(child);
    return TRUE;
}

std::vector<HWND> childrenOf(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(window, &addChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

// The button's rectangle in its parent's client coordinates.
RECT placeOf(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LPARAM pointParam(int x, int y) {
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(x, y)));
}

// A key as the keyboard gives it: down, then up (repeat count 1, the up with
// its previous-state and transition bits).
void postKey(HWND window, WPARAM key) {
    const LPARAM scanCode = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), 0)) << 16;
    PostMessageW(window, WM_KEYDOWN, key, 1 | scanCode);
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001U) | scanCode);
}

void postClickAt(HWND window, int x, int y) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointParam(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, pointParam(x, y));
}

using Form1Test = WindowTest;

// The layout is the one written out for the DPI the window runs at.
TEST_F(Form1Test, ShowsOneButtonAtItsPlace) {
    EXPECT_EQ(textOf(form.window()), L"Form1");
    const Layout* layout = layoutHere();
    ASSERT_NE(layout, nullptr) << "no layout for " << win32::dpi::ofWindow(form.window()) << " DPI";
    expectLaidOutAs(*layout);
    // Resizable, with the system's icon for the program.
    EXPECT_TRUE(GetWindowLongPtrW(form.window(), GWL_STYLE) & WS_THICKFRAME);
    EXPECT_NE(GetClassLongPtrW(form.window(), GCLP_HICON), 0);

    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(textOf(button()), L"Click to start");
    EXPECT_TRUE(IsWindowEnabled(button()));
    EXPECT_TRUE(IsWindowVisible(button()));
    EXPECT_NE(SendMessageW(button(), WM_GETFONT, 0, 0), 0);

    // The button is the only control, and takes the focus from the window.
    EXPECT_EQ(childrenOf(form.window()), std::vector<HWND>{button()});
    EXPECT_TRUE(GetWindowLongPtrW(button(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(GetFocus(), button());
    SetFocus(form.window());
    EXPECT_EQ(GetFocus(), button());
}

TEST_F(Form1Test, NothingTouchesTheDeviceBeforeAPress) {
    EXPECT_EQ(runFor(300ms), std::nullopt);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_FALSE(form.timer().isEnabled());
    EXPECT_EQ(form.timer().interval(), 0);
}

TEST_F(Form1Test, APressStartsTheDeviceAndArmsTheTimer) {
    click();
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
    EXPECT_EQ(form.timer().interval(), 200);
    EXPECT_TRUE(form.timer().isEnabled());
    EXPECT_TRUE(IsWindowEnabled(button()));
    EXPECT_EQ(textOf(button()), L"Click to start");
}

// Keys go to the focus, through the message loop as typed keys do.
TEST_F(Form1Test, SpaceOnTheFocusedButtonPressesIt) {
    ASSERT_EQ(GetFocus(), button());
    postKey(GetFocus(), VK_SPACE);
    runFor(100ms);
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
}

// Return and Escape are what the dialog manager turns into IDOK and IDCANCEL.
TEST_F(Form1Test, ReturnAndEscapeDoNotPressIt) {
    postKey(GetFocus(), VK_RETURN);
    postKey(GetFocus(), VK_ESCAPE);
    runFor(100ms);
    EXPECT_TRUE(trace.calls().empty());
}

// The first batch comes one full period after the press, then one each
// period on the grid, or none for a point that a busy machine let pass by
// more than a quarter of the period; the precision is a benchmark's.
TEST_F(Form1Test, TicksComeOnePeriodAfterThePressThenEveryPeriod) {
    click();
    runFor(1100ms);
    const BlinkRun run = readRun(trace.calls());
    ASSERT_EQ(run.starts, 1);
    ASSERT_GE(run.batchTimes.size(), 4U);
    ASSERT_LE(run.batchTimes.size(), 6U);
    expectAlternating(run.batchValues);
    expectOnTheGrid(run, run.armedTimes[0]);
}

// A loop held up until half a period past the third grid point gives no
// tick for it: the first comes on the fourth point or later, on the grid laid
// at the press, not at once (the stall's missed ticks), nor a period after the
// stall (a grid laid afresh). The grid's origin lies between the start's last
// call and the clock read after the press.
TEST_F(Form1Test, AStallGivesNoTickOffTheGrid) {
    constexpr std::int64_t PeriodNs = 200 * MsNs;
    click();
    const std::int64_t pressed = nowNs();
    const std::int64_t armed = trace.calls().back().tNs;
    while (nowNs() < pressed + 3 * PeriodNs + PeriodNs / 2) {
        Sleep(10);
    }
    ASSERT_TRUE(runUntil([&] { return readRun(trace.calls()).batchTimes.size() >= 2; }));
    const BlinkRun run = readRun(trace.calls());
    EXPECT_GE(run.batchTimes[0], armed + 4 * PeriodNs - MsNs) << "a tick for the stalled point";
    expectOnTheGrid(run, armed);
}

TEST_F(Form1Test, CloseAfterBlinkingClosesTheDeviceOnceAndNoTickFollows) {
    click();
    runFor(500ms);
    PostMessageW(form.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(runFor(5s), 0);
    const std::int64_t closed = nowNs();
    EXPECT_EQ(form.window(), nullptr);
    runFor(500ms);
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.closes, 1);
    ASSERT_FALSE(run.order.empty());
    EXPECT_EQ(run.order.back(), "close");
    ASSERT_FALSE(run.batchTimes.empty());
    EXPECT_LT(run.batchTimes.back(), closed);
    EXPECT_EQ(trace.calls().back().result, 0);
    EXPECT_FALSE(form.timer().isEnabled());
}

TEST_F(Form1Test, CloseWithoutAPressOnlyClosesTheNeverOpenedReference) {
    PostMessageW(form.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(runFor(5s), 0);
    const auto calls = trace.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].call, "CloseJovDevice");
    EXPECT_TRUE(calls[0].refZero);
}

// The first close destroys the window, so the system gives the second to
// nothing. A second close that reaches the window, inside the unload's own
// device call, is Form1BoxTest's.
TEST_F(Form1Test, ASecondCloseDoesNotCloseTheDeviceAgain) {
    const HWND window = form.window();
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(runFor(5s), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_CLOSE, 0, 0));
    runFor(100ms);
    EXPECT_EQ(trace.calls().size(), 1U);
}

// A press queued for the button and a tick that is due when the close comes
// are not delivered: the system drops what was queued for the windows it
// destroys, and the timer goes off with the Stop. A tick signalled to the
// window after the close reaches nothing either. (A press and a tick that
// reach the live window inside the unload's own call are Form1BoxTest's.)
TEST_F(Form1Test, AfterTheCloseNoPressOrTickReachesTheDevice) {
    click();
    const HWND pressed = button();
    Sleep(250);
    ASSERT_TRUE(PostMessageW(pressed, BM_CLICK, 0, 0));
    SendMessageW(form.window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(pressed));
    EXPECT_EQ(runFor(5s), 0);
    form.timerSignalled();
    runFor(300ms);
    std::vector<std::string> expected = StartCalls;
    expected.emplace_back("CloseJovDevice()");
    EXPECT_THAT(trace.signatures(), ElementsAreArray(expected));
    EXPECT_FALSE(form.timer().isEnabled());
}

// The end of the session closes the device before WM_ENDSESSION returns,
// since the process may end then; a session end called off does nothing.
TEST_F(Form1Test, TheEndOfTheSessionClosesAsTheUserDoes) {
    click();
    EXPECT_EQ(SendMessageW(form.window(), WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(form.window(), WM_ENDSESSION, FALSE, 0);
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
    SendMessageW(form.window(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(trace.signatures().back(), "CloseJovDevice()");
    EXPECT_EQ(runFor(5s), 0);
    EXPECT_EQ(readRun(trace.calls()).closes, 1);
}

TEST_F(Form1Test, TwoPressesStartTwiceAndTheBlinkingGoesOn) {
    click();
    runFor(300ms);
    click();
    runFor(700ms);
    const BlinkRun run = readRun(trace.calls());
    expectTwoStartsAndTheBlinkingGoesOn(run);
    EXPECT_TRUE(IsWindowEnabled(button()));
    EXPECT_EQ(textOf(button()), L"Click to start");
    EXPECT_TRUE(form.timer().isEnabled());
    EXPECT_EQ(form.timer().interval(), 200);
}

// The same mouse messages that press the button do nothing beside it.
TEST_F(Form1Test, AClickBesideTheButtonDoesNothing) {
    const RECT place = placeOf(button());
    const std::vector<POINT> beside{{20, 20}, {place.right + 2, place.top + 10}};
    for (const POINT& point : beside) {
        ASSERT_EQ(ChildWindowFromPoint(form.window(), point), form.window());
        postClickAt(form.window(), point.x, point.y);
    }
    runFor(300ms);
    EXPECT_TRUE(trace.calls().empty());

    postClickAt(button(), 10, 10);
    runFor(100ms);
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
}

// Ctrl-C on the console the program runs in closes the window as the user
// does. The test program makes a console of its own, as wine gives it none
// that takes console events. (Wine sends no Ctrl-Break this way; the handler
// takes it, and the console's close, the same way as Ctrl-C.)
TEST_F(Form1Test, CtrlCOnTheConsoleClosesAsTheUserDoes) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleCtrlHandler(nullptr, FALSE);
    const ConsoleClose consoleClose(form.window());
    click();
    runFor(300ms);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_EQ(runFor(5s), 0);
    const BlinkRun run = readRun(trace.calls());
    EXPECT_EQ(run.closes, 1);
    ASSERT_FALSE(run.order.empty());
    EXPECT_EQ(run.order.back(), "close");
}

} // namespace

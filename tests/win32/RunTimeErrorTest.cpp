// The run-time error report of the Windows window, against the simulator
// that lacks SetDataBit: the first tick fails.

#include "ReportBoxUser.h"
#include "WindowTest.h"
#include "support/BlinkRun.h"
#include "ui/win32/RunTimeErrorReport.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testsupport::StartCalls;

namespace {

using RunTimeErrorTest = WindowTest;

TEST_F(RunTimeErrorTest, AFailedTickIsReportedAndNothingRunsWhileTheBoxIsUp) {
    const CapturedStandardError standardError;
    const HWND window = form.window();
    const HWND pressed = button();
    const KernelTimerHandle timer = form.timerHandle();
    bool timerLeftSignalled = false;
    std::vector<std::string> traceWhileUp;

    ReportBoxUser user(window, [&](HWND) {
        // Input queued for the window while the box is up, and time for
        // three ticks.
        PostMessageW(pressed, BM_CLICK, 0, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
        Sleep(650);
        // Nobody waited for the timer: it is still signalled from the tick
        // after the failed one.
        timerLeftSignalled = WaitForSingleObject(timer, 0) == WAIT_OBJECT_0;
        traceWhileUp = trace.signatures();
    });
    click();
    const std::int64_t press = nowNs();
    const std::optional<int> status = runFor(10s);
    user.join();

    EXPECT_EQ(status, 1);
    ASSERT_TRUE(user.found) << "no message box owned by Form1";
    EXPECT_GE(user.foundNs, press + 190'000'000) << "the box came before the first tick";
    EXPECT_THAT(user.text, HasSubstr(L"Run-time error:"));
    EXPECT_THAT(user.text, HasSubstr(L"SetDataBit"));
    EXPECT_THAT(user.text, HasSubstr(L"rakjov.dll"));
    EXPECT_FALSE(user.ownerEnabled) << "the box is not modal to Form1";
    EXPECT_TRUE(timerLeftSignalled) << "the timer was serviced while the box was up";
    EXPECT_THAT(traceWhileUp, ElementsAreArray(StartCalls));
    EXPECT_TRUE(user.dismissedByReturn);

    // Nothing after the box either: no start from the queued click, no close.
    EXPECT_THAT(trace.signatures(), ElementsAreArray(StartCalls));
    const std::string line = standardError.text();
    EXPECT_THAT(line, testing::StartsWith("ledblinker: run-time error: entry point SetDataBit"));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

TEST(RunTimeErrorMessageTest, IsWhatTheErrorSaysOrUnknown) {
    EXPECT_EQ(runTimeErrorMessage(std::make_exception_ptr(std::runtime_error("it broke"))),
              "it broke");
    EXPECT_EQ(runTimeErrorMessage(std::make_exception_ptr(42)), "unknown error");
}

} // namespace

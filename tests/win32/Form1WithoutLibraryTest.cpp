// The Windows window with no rakjov.dll where it looks (beside the program,
// System32): the first call that needs the library fails, whether the press's
// or the close's, and the report names the library.

#include "ReportBoxUser.h"
#include "WindowTest.h"
#include "ui/win32/ConsoleClose.h"

#include <gmock/gmock.h>

#include <string>

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

constexpr char Line[] = "ledblinker: run-time error: cannot load device library rakjov.dll";

using Form1WithoutLibraryTest = WindowTest;

TEST_F(Form1WithoutLibraryTest, APressIsReportedWithTheLibrarysName) {
    const CapturedStandardError standardError;
    ReportBoxUser user(form.window());
    click();
    EXPECT_EQ(runFor(10s), 1);
    user.join();
    ASSERT_TRUE(user.found) << "no message box owned by Form1";
    EXPECT_THAT(user.text, HasSubstr(L"Run-time error:"));
    EXPECT_THAT(user.text, HasSubstr(L"rakjov.dll"));
    EXPECT_TRUE(user.dismissedByReturn);
    EXPECT_THAT(standardError.text(), StartsWith(Line));
    EXPECT_FALSE(form.timer().isEnabled());
}

// The close's Stop fails before the window goes: the box still has its owner.
TEST_F(Form1WithoutLibraryTest, ACloseIsReportedBeforeTheWindowGoes) {
    const CapturedStandardError standardError;
    const HWND window = form.window();
    bool windowThere = false;
    ReportBoxUser user(window, [&](HWND) { windowThere = IsWindow(window); });
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(runFor(10s), 1);
    user.join();
    ASSERT_TRUE(user.found) << "no message box owned by Form1";
    EXPECT_TRUE(windowThere);
    EXPECT_FALSE(user.ownerEnabled);
    EXPECT_THAT(user.text, HasSubstr(L"rakjov.dll"));
    EXPECT_THAT(standardError.text(), StartsWith(Line));
}

// Ctrl-C on the console the program runs in asks for the close with nobody
// perhaps at the window: the close's failure is the line on standard error
// alone, and the loop ends at once, with no box to wait on. The test program
// makes a console of its own, as wine gives it none that takes console events.
TEST_F(Form1WithoutLibraryTest, ACloseFromTheConsoleIsReportedOnStandardErrorAlone) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleCtrlHandler(nullptr, FALSE);
    const CapturedStandardError standardError;
    const ConsoleClose consoleClose(form.window());
    ReportBoxUser user(form.window());
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_EQ(runFor(10s), 1);
    user.join();
    EXPECT_FALSE(user.found) << "a message box owned by Form1";
    EXPECT_THAT(standardError.text(), StartsWith(Line));
}

} // namespace

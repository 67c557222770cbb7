// The run-time error report of the Windows window, against the simulator
// that lacks SetDataBit: the first tick fails. The report's box runs a message
// loop of its own; it is looked for and dismissed from another thread, as a
// user would, while the test's thread is inside it.

#include "WindowTest.h"
#include "support/BlinkRun.h"
#include "ui/win32/RunTimeErrorReport.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testsupport::StartCalls;

namespace {

struct BoxSearch {
    HWND owner;
    HWND box = nullptr;
};

BOOL CALLBACK checkForBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770" && GetWindow(window, GW_OWNER) == search->owner &&
        IsWindowVisible(window)) {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

// The message box (a dialog) of the thread that shows it, owned by owner.
HWND findBox(DWORD thread, HWND owner) {
    BoxSearch search{owner};
    EnumThreadWindows(thread, &checkForBox, reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// The box's text: the static control that MessageBox numbers 0xFFFF.
std::wstring boxText(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

// Standard error sent to a file of the test's own while it lives.
class CapturedStandardError {
public:
    CapturedStandardError() : path_(testing::TempDir() + "stderr.txt") {
        file_ = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot make " + path_);
        }
        previous_ = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~CapturedStandardError() {
        SetStdHandle(STD_ERROR_HANDLE, previous_);
        CloseHandle(file_);
        DeleteFileA(path_.c_str());
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
    HANDLE file_;
    HANDLE previous_;
};

// What the other thread saw and did while the box was up.
struct WhileUp {
    std::atomic<bool> found{false};
    std::int64_t foundNs = 0;
    std::wstring text;
    bool ownerEnabled = true;
    bool timerLeftSignalled = false;
    std::vector<std::string> traceWhileUp;
    bool dismissedByReturn = false;
};

using RunTimeErrorTest = WindowTest;

TEST_F(RunTimeErrorTest, AFailedTickIsReportedAndNothingRunsWhileTheBoxIsUp) {
    const CapturedStandardError standardError;
    const DWORD uiThread = GetCurrentThreadId();
    const HWND window = form.window();
    const HWND pressed = button();
    const KernelTimerHandle timer = form.timerHandle();
    WhileUp seen;

    std::thread user([&] {
        HWND box = nullptr;
        for (int tries = 0; !box && tries < 500; ++tries) {
            Sleep(10);
            box = findBox(uiThread, window);
        }
        if (!box) {
            return;
        }
        seen.foundNs = nowNs();
        seen.text = boxText(box);
        seen.ownerEnabled = IsWindowEnabled(window);
        // Input queued for the window while the box is up, and time for
        // three ticks.
        PostMessageW(pressed, BM_CLICK, 0, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
        Sleep(650);
        // Nobody waited for the timer: it is still signalled from the tick
        // after the failed one.
        seen.timerLeftSignalled = WaitForSingleObject(timer, 0) == WAIT_OBJECT_0;
        seen.traceWhileUp = trace.signatures();
        // Return on the box's button dismisses it.
        const HWND ok = GetDlgItem(box, IDOK);
        PostMessageW(ok, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(ok, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001U));
        for (int tries = 0; IsWindow(box) && tries < 300; ++tries) {
            Sleep(10);
        }
        seen.dismissedByReturn = !IsWindow(box);
        if (!seen.dismissedByReturn) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        seen.found = true;
    });

    click();
    const std::int64_t press = nowNs();
    const std::optional<int> status = runFor(10s);
    user.join();

    EXPECT_EQ(status, 1);
    ASSERT_TRUE(seen.found) << "no message box owned by Form1";
    EXPECT_GE(seen.foundNs, press + 190'000'000) << "the box came before the first tick";
    EXPECT_THAT(seen.text, HasSubstr(L"Run-time error:"));
    EXPECT_THAT(seen.text, HasSubstr(L"SetDataBit"));
    EXPECT_THAT(seen.text, HasSubstr(L"rakjov.dll"));
    EXPECT_FALSE(seen.ownerEnabled) << "the box is not modal to Form1";
    EXPECT_TRUE(seen.timerLeftSignalled) << "the timer was serviced while the box was up";
    EXPECT_THAT(seen.traceWhileUp, ElementsAreArray(StartCalls));
    EXPECT_TRUE(seen.dismissedByReturn);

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

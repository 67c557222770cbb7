// The window base every window of ours derives from, with a window of the
// test's own: which messages reach the object and when, a handler's exception
// kept instead of crossing into the system, and the message loop's end with a
// main window's.

#include "win32/WindowBase.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A message whose handler throws, naming its wParam.
constexpr UINT Throwing = WM_APP;
constexpr UINT Plain = WM_APP + 1;

class TestWindow final : public win32::WindowBase {
public:
    explicit TestWindow(Role role) : WindowBase(role) {
        create(GetModuleHandleW(nullptr), {L"WindowBaseTest"}, L"WindowBaseTest",
               WS_OVERLAPPEDWINDOW, 0, {200, 100});
    }
    ~TestWindow() override { destroy(); }

    using WindowBase::destroy;
    using WindowBase::Role;

    std::vector<UINT> handled;      // by handleMessage, in order
    std::vector<UINT> afterFailure; // by handleAfterFailure
    int gone = 0;                   // windowGone's calls
    bool windowAtItsEnd = false;    // window() still set in windowGone

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        handled.push_back(message);
        if (message == Throwing) {
            throw std::runtime_error("handler " + std::to_string(wParam) + " failed");
        }
        return defaultProcedure(message, wParam, lParam);
    }
    LRESULT handleAfterFailure(UINT message, WPARAM wParam, LPARAM lParam) override {
        afterFailure.push_back(message);
        return WindowBase::handleAfterFailure(message, wParam, lParam);
    }
    void windowGone() override {
        ++gone;
        windowAtItsEnd = window() != nullptr;
    }
};

std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
}

bool contains(const std::vector<UINT>& messages, UINT message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class WindowBaseTest : public testing::Test {
protected:
    // Whether the thread's queue held a WM_QUIT; every other message is
    // dispatched, so that none is left for the next test.
    static bool quitQueued() {
        bool quit = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
            } else {
                DispatchMessageW(&message);
            }
        }
        return quit;
    }

    void TearDown() override { quitQueued(); }
};

// The system sends a few messages before WM_NCCREATE (WM_GETMINMAXINFO); they
// go to the default procedure, the object's first is WM_NCCREATE, and its
// last, WM_NCDESTROY, comes as windowGone with the window still there.
TEST_F(WindowBaseTest, TheObjectGetsTheWindowsMessagesFromItsCreationToItsEnd) {
    TestWindow window(TestWindow::Role::Helper);
    const HWND hwnd = window.window();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_FALSE(window.handled.empty());
    EXPECT_EQ(window.handled.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_TRUE(contains(window.handled, WM_CREATE));
    EXPECT_EQ(SendMessageW(hwnd, Plain, 0, 0), 0);
    EXPECT_EQ(window.handled.back(), Plain);

    window.destroy();
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window.gone, 1);
    EXPECT_TRUE(window.windowAtItsEnd);
    EXPECT_TRUE(contains(window.handled, WM_DESTROY));
    EXPECT_FALSE(contains(window.handled, WM_NCDESTROY));
    EXPECT_EQ(window.failure(), nullptr);
}

// The first exception is kept and the call returns to the sender; from then on
// every message goes to handleAfterFailure, and a later exception is not kept.
TEST_F(WindowBaseTest, AHandlersExceptionIsKeptAndTheMessagesAfterItGoToTheFailureHandler) {
    TestWindow window(TestWindow::Role::Helper);
    EXPECT_EQ(SendMessageW(window.window(), Throwing, 1, 0), 0);
    ASSERT_NE(window.failure(), nullptr);
    EXPECT_EQ(messageOf(window.failure()), "handler 1 failed");

    const std::size_t handledBefore = window.handled.size();
    SendMessageW(window.window(), Throwing, 2, 0);
    SendMessageW(window.window(), Plain, 0, 0);
    EXPECT_EQ(window.handled.size(), handledBefore);
    EXPECT_TRUE(contains(window.afterFailure, Throwing));
    EXPECT_TRUE(contains(window.afterFailure, Plain));
    EXPECT_EQ(messageOf(window.failure()), "handler 1 failed");
}

// A main window's end ends the loop, unless a handler has failed: the loop
// then ends with the failure's report. A helper window's never does.
TEST_F(WindowBaseTest, OnlyAMainWindowsEndEndsTheMessageLoop) {
    struct Case {
        const char* what;
        TestWindow::Role role;
        bool failed;
        bool quits;
    };
    const Case cases[] = {
        {"a main window", TestWindow::Role::Main, false, true},
        {"a main window whose handler failed", TestWindow::Role::Main, true, false},
        {"a helper window", TestWindow::Role::Helper, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow window(c.role);
        if (c.failed) {
            SendMessageW(window.window(), Throwing, 0, 0);
        }
        ASSERT_FALSE(quitQueued());
        window.destroy();
        EXPECT_EQ(quitQueued(), c.quits);
    }
}

} // namespace

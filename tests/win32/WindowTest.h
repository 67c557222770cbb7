#pragma once

#include "support/SimTrace.h"
#include "ui/win32/Form1.h"
#include "ui/win32/MessageLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>

// The real window against the real simulated library, shown, with the real
// message loop run for as long as a test says: what the program's main()
// does, in steps.
class WindowTest : public testing::Test {
protected:
    WindowTest() {
        ShowWindow(form.window(), SW_SHOWNORMAL);
        UpdateWindow(form.window());
    }

    HWND button() const { return FindWindowExW(form.window(), nullptr, L"Button", nullptr); }
    // A click as the button's own message gives it: pressed and released.
    void click() const { SendMessageW(button(), BM_CLICK, 0, 0); }
    std::optional<int> runFor(std::chrono::milliseconds time) { return loop.runFor(time); }

    testsupport::SimTrace trace;
    Form1 form{GetModuleHandleW(nullptr)};
    MessageLoop loop{form};
};

inline std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

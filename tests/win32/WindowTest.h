#pragma once

#include "support/CpuWait.h"
#include "support/SimTrace.h"
#include "ui/Form1Geometry.h"
#include "ui/win32/Form1.h"
#include "ui/win32/MessageLoop.h"
#include "win32/Dpi.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Form1's layout at the DPIs of 100%, 150% and 200% scaling, written out as
// the window must show it. Each value is rounded to the nearest pixel on its
// own, halves up: at 144 DPI 3195 twips are 319.5 pixels, 320; the button's
// 1935 x 495, 193.5 x 49.5, are 194 x 50.
struct Layout {
    unsigned dpi;
    int clientWidth;
    int clientHeight;
    ui::PixelRect button;
};

inline constexpr std::array<Layout, 3> Layouts{{
    {96, 312, 213, {88, 48, 129, 33}},
    {144, 468, 320, {132, 72, 194, 50}},
    {192, 624, 426, {176, 96, 258, 66}},
}};

// The real window against the real simulated library, shown, with the real
// message loop run for as long as a test says: what the program's main()
// does, in steps.
class WindowTest : public testing::Test {
protected:
    WindowTest() {
        ShowWindow(form.window(), SW_SHOWNORMAL);
        UpdateWindow(form.window());
        cpuWait.read();
    }

    HWND button() const { return FindWindowExW(form.window(), nullptr, L"Button", nullptr); }
    // The layout written out for the DPI the window runs at; null if none is.
    const Layout* layoutHere() const {
        const unsigned dpi = win32::dpi::ofWindow(form.window());
        for (const Layout& layout : Layouts) {
            if (layout.dpi == dpi) {
                return &layout;
            }
        }
        return nullptr;
    }
    // The button's place in the client area.
    void expectButtonAt(const ui::PixelRect& expected) const {
        RECT place;
        GetWindowRect(button(), &place);
        MapWindowPoints(nullptr, form.window(), reinterpret_cast<POINT*>(&place), 2);
        EXPECT_EQ(place.left, expected.x);
        EXPECT_EQ(place.top, expected.y);
        EXPECT_EQ(place.right - place.left, expected.width);
        EXPECT_EQ(place.bottom - place.top, expected.height);
    }
    // The client area's size and the button's place in it.
    void expectLaidOutAs(const Layout& layout) const {
        RECT client;
        GetClientRect(form.window(), &client);
        EXPECT_EQ(client.right, layout.clientWidth);
        EXPECT_EQ(client.bottom, layout.clientHeight);
        expectButtonAt(layout.button);
    }
    // A click as the button's own message gives it: pressed and released.
    void click() const { SendMessageW(button(), BM_CLICK, 0, 0); }
    std::optional<int> runFor(std::chrono::milliseconds time) { return loop.runFor(time); }
    // Runs the loop until the condition holds, for 60 s at the most (a busy
    // machine may take long), reading cpuWait between its steps; whether it
    // came to hold.
    bool runUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        cpuWait.read();
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end || runFor(std::chrono::milliseconds(5))) {
                return condition();
            }
            cpuWait.read();
        }
        return true;
    }

    testsupport::CpuWait cpuWait;
    testsupport::SimTrace trace;
    Form1 form{GetModuleHandleW(nullptr)};
    MessageLoop loop{form};
};

using testsupport::nowNs;

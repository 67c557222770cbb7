// Twips to pixels at the DPIs of 100%, 150% and 200% scaling, and the real
// window laid out again when the system says its DPI changed.

#include "win32/Dpi.h"
#include "WindowTest.h"
#include "ui/Form1Geometry.h"

#include <array>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

namespace {

TEST(TwipsToPixelsTest, ScalesEachValueToTheNearestPixel) {
    for (const Layout& layout : Layouts) {
        SCOPED_TRACE(layout.dpi);
        EXPECT_EQ(ui::twipsToPixels(ui::Form1ClientWidthTwips, layout.dpi), layout.clientWidth);
        EXPECT_EQ(ui::twipsToPixels(ui::Form1ClientHeightTwips, layout.dpi), layout.clientHeight);
        const ui::PixelRect button = ui::twipsToPixels(ui::Command1Twips, layout.dpi);
        EXPECT_EQ(button.x, layout.button.x);
        EXPECT_EQ(button.y, layout.button.y);
        EXPECT_EQ(button.width, layout.button.width);
        EXPECT_EQ(button.height, layout.button.height);
    }
}

// The same rule as MulDiv, the system's, over the whole range used here.
TEST(TwipsToPixelsTest, RoundsAsMulDivDoes) {
    for (const Layout& layout : Layouts) {
        for (int twips = 0; twips <= 5000; ++twips) {
            ASSERT_EQ(ui::twipsToPixels(twips, layout.dpi),
                      MulDiv(twips, static_cast<int>(layout.dpi), ui::TwipsPerInch))
                << twips << " twips at " << layout.dpi << " DPI";
        }
    }
}

int fontHeight(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description.lfHeight < 0 ? -description.lfHeight : description.lfHeight;
}

// WM_DPICHANGED as the system sends it when the window moves to a monitor of
// another DPI: the window takes the rectangle given, the button its place and
// a font for that DPI.
using Form1DpiTest = WindowTest;

TEST_F(Form1DpiTest, ADpiChangeLaysTheWindowOutAgain) {
    const int fontAt96 = fontHeight(button());
    for (const Layout& layout : Layouts) {
        SCOPED_TRACE(layout.dpi);
        RECT suggested{40, 30, 40 + layout.clientWidth + 20, 30 + layout.clientHeight + 40};
        SendMessageW(form.window(), WM_DPICHANGED, MAKEWPARAM(layout.dpi, layout.dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT frame;
        GetWindowRect(form.window(), &frame);
        EXPECT_EQ(frame.left, suggested.left);
        EXPECT_EQ(frame.top, suggested.top);
        EXPECT_EQ(frame.right, suggested.right);
        EXPECT_EQ(frame.bottom, suggested.bottom);

        expectButtonAt(layout.button);
        if (layout.dpi > 96) {
            EXPECT_GT(fontHeight(button()), fontAt96);
        }
    }
    EXPECT_EQ(runFor(100ms), std::nullopt);
}

// The window as the system places it, at the DPI wine runs at: 96, or what
// the prefix's LogPixels says in the run that names the DPI it expects.
TEST_F(Form1DpiTest, TheWindowIsLaidOutAtTheDpiItRunsAt) {
    const unsigned dpi = win32::dpi::ofWindow(form.window());
    if (const char* expected = std::getenv("LEDBLINKER_EXPECTED_DPI")) {
        EXPECT_EQ(dpi, std::stoul(expected));
    }
    const Layout* layout = layoutHere();
    ASSERT_NE(layout, nullptr) << "no layout for " << dpi << " DPI";
    expectLaidOutAs(*layout);
}

} // namespace

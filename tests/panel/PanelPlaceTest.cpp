// Where the panel's window goes beside Form1, or where it is told: by the
// screens' work areas, Form1's frame and the panel's frame.

#include "panel/PanelPlace.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace panel {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ScreenRect itself. A failed EXPECT_EQ then shows the four edges of a rectangle.
void PrintTo(const ScreenRect& rect, std::ostream* out) {
    *out << "(" << rect.left << "," << rect.top << ")-(" << rect.right << "," << rect.bottom << ")";
}

} // namespace panel

using panel::ScreenRect;

namespace {

// Form1's frame and the panel's as openbox frames them: 314 x 238, and the
// panel 461 x 212 before a press, 461 x 479 after it.
constexpr int Form1Width = 314;
constexpr int Form1Height = 238;
constexpr int PanelWidth = 461;
constexpr int PanelHeight = 212;
constexpr int GrownHeight = 479;

// Right and bottom are one past the last column and row, so frames that share an edge value touch
// without overlapping: form1At(483, 281) is (483,281)-(797,519), and a panel whose left is 797
// stands clear of it.
ScreenRect form1At(int left, int top) {
    return {left, top, left + Form1Width, top + Form1Height};
}

const ScreenRect Wide{0, 0, 1280, 800};
// 600 - 238 leaves 362 rows for what goes above and below Form1 together, so the grown panel of
// 479 never fits there, only at a side.
const ScreenRect Small{0, 0, 1024, 600};
// 800 - 314 leaves 486 columns, so the panel of 461 fits at a side only when Form1 is within 25
// columns of the other edge. Form1 at 243 has 243 on each side, which forces the panel above or
// below.
const ScreenRect Tall{0, 0, 800, 1300};
// Two screens side by side, the second shorter, and one above the first.
const ScreenRect Left{0, 0, 1920, 1080};
// It ends at 1024 where its neighbour ends at 1080, so the rows between them right of column 1920
// lie on no screen.
const ScreenRect Right{1920, 0, 3200, 1024};
const ScreenRect Above{0, -1024, 1280, 0};

struct BesideCase {
    std::string name;
    std::vector<ScreenRect> workAreas;
    ScreenRect form1;
    int height;
    ScreenRect expected;
};

// Each case's panel, PanelWidth wide, placed beside its Form1.
void expectPlacedBeside(const std::vector<BesideCase>& cases) {
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole rectangle is compared, so a place that changed the panel's size would fail
        // too.
        EXPECT_EQ(panel::placeBeside(c.workAreas, c.form1, PanelWidth, c.height), c.expected);
    }
}

// A place at a side may be shifted only up or down, one above or below only left or right. Form1
// at (900,100) ends at 1214, and 1214 + 461 passes 1280, so the panel goes left, to 900 - 461 =
// 439. Form1 across two screens at 1800 has 120 columns on the first and 194 on the second, so the
// second is used: 2114 + 461 = 2575.
TEST(PanelPlaceTest, BesideForm1OnItsScreenRightThenLeftThenBelowThenAbove) {
    const std::vector<BesideCase> cases{
        {"right, level with its top",
         {Wide},
         form1At(483, 281),
         PanelHeight,
         {797, 281, 1258, 493}},
        {"right, moved up to stay on the screen",
         {Wide},
         form1At(100, 550),
         GrownHeight,
         {414, 321, 875, 800}},
        {"right, moved down below a panel at the top",
         {{0, 30, 1280, 800}},
         form1At(100, 0),
         PanelHeight,
         {414, 30, 875, 242}},
        {"left, with no room to the right",
         {Wide},
         form1At(900, 100),
         PanelHeight,
         {439, 100, 900, 312}},
        {"below, with no room either side",
         {Tall},
         form1At(243, 531),
         GrownHeight,
         {243, 769, 704, 1248}},
        {"below, moved left to stay on the screen",
         {Tall},
         form1At(400, 300),
         GrownHeight,
         {339, 538, 800, 1017}},
        {"above, with no room below",
         {Tall},
         form1At(243, 1000),
         GrownHeight,
         {243, 521, 704, 1000}},
        {"Form1's screen of two: left of it, not across onto the other",
         {Left, Right},
         form1At(1600, 100),
         PanelHeight,
         {1139, 100, 1600, 312}},
        {"Form1 on the second screen, at its right edge",
         {Left, Right},
         form1At(2800, 100),
         PanelHeight,
         {2339, 100, 2800, 312}},
        {"Form1 across two screens: the one that holds most of it",
         {Left, Right},
         form1At(1800, 100),
         PanelHeight,
         {2114, 100, 2575, 312}},
        {"a screen above the first, at negative places",
         {Left, Above},
         form1At(900, -600),
         PanelHeight,
         {439, -600, 900, -388}},
        {"Form1 off every screen: on the nearest, clear of it",
         {Wide},
         form1At(1400, 100),
         PanelHeight,
         {819, 338, 1280, 550}},
        {"no screens known: right of Form1",
         {},
         form1At(100, 50),
         PanelHeight,
         {414, 50, 875, 262}},
    };
    expectPlacedBeside(cases);
}

// The panel goes into a corner of the screen, chosen for each direction by the smaller overlap,
// with right and bottom on a tie. Form1 at (410,181) loses 461 - 410 = 51 columns to a panel at
// the left and 724 - 563 = 161 to one at the right, so left wins; its whole height is covered
// either way, so bottom wins.
TEST(PanelPlaceTest, WithoutRoomBesideForm1WhereItCoversForm1Least) {
    const std::vector<BesideCase> cases{
        // Form1 centred, as openbox opens it: 106 columns either way, its
        // whole height either way; the right and the bottom.
        {"a small screen, Form1 in the middle",
         {Small},
         form1At(355, 181),
         GrownHeight,
         {563, 121, 1024, 600}},
        {"less of Form1 to the left", {Small}, form1At(410, 181), GrownHeight, {0, 121, 461, 600}},
        {"less of Form1 to the right, and to the top",
         {Small},
         form1At(300, 250),
         GrownHeight,
         {563, 0, 1024, 479}},
        {"Form1 maximised on a screen with a taskbar",
         {{0, 0, 1920, 1040}},
         {0, 0, 1920, 1040},
         PanelHeight,
         {1459, 828, 1920, 1040}},
        {"Form1 maximised with its borders beyond the screen",
         {{0, 0, 1920, 1040}},
         {-8, -8, 1928, 1048},
         PanelHeight,
         {1459, 828, 1920, 1040}},
        {"Form1 maximised on the second of two screens",
         {Left, Right},
         {1920, 0, 3200, 1024},
         PanelHeight,
         {2739, 812, 3200, 1024}},
        {"a panel larger than the screen keeps its top left on it",
         {{0, 0, 400, 300}},
         form1At(40, 30),
         GrownHeight,
         {0, 0, 461, 479}},
    };
    expectPlacedBeside(cases);
}

// Partly visible is enough to be left alone. A frame wholly off is moved, its size kept, onto the
// nearest screen by the shortest way: (2500,1050) is 26 rows below the second screen but 580
// columns right of the first, so only its top changes, to 1024 - 212 = 812.
TEST(PanelPlaceTest, APlaceGivenIsKeptUnlessItIsOffEveryScreen) {
    struct Case {
        std::string name;
        std::vector<ScreenRect> workAreas;
        ScreenRect given;
        ScreenRect expected;
    };
    const std::vector<Case> cases{
        {"on the screen", {Wide}, {400, 120, 861, 332}, {400, 120, 861, 332}},
        {"in part off the screen", {Wide}, {-300, 10, 161, 222}, {-300, 10, 161, 222}},
        {"on the second screen", {Left, Right}, {2000, 900, 2461, 1112}, {2000, 900, 2461, 1112}},
        {"far beyond the bottom right", {Wide}, {5000, 5000, 5461, 5212}, {819, 588, 1280, 800}},
        {"far beyond the left", {Wide}, {-5000, 100, -4539, 312}, {0, 100, 461, 312}},
        {"beyond the second screen: onto it",
         {Left, Right},
         {4000, 50, 4461, 262},
         {2739, 50, 3200, 262}},
        {"below the shorter screen: onto it",
         {Left, Right},
         {2500, 1050, 2961, 1262},
         {2500, 812, 2961, 1024}},
        {"above the screens: onto the nearest",
         {Left, {1920, -1024, 3200, 0}},
         {0, -500, 461, -288},
         {0, 0, 461, 212}},
        {"where wine says a minimised window lies",
         {Wide},
         {-32000, -32000, -31840, -31976},
         {0, 0, 160, 24}},
        {"no screens known", {}, {5000, 5000, 5461, 5212}, {5000, 5000, 5461, 5212}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panel::keepOnAScreen(c.workAreas, c.given), c.expected);
        // A place counts as on a screen exactly when it was not moved. With no screens it is also
        // returned unmoved, yet lies on none, hence the second condition.
        EXPECT_EQ(panel::liesOnAScreen(c.workAreas, c.given),
                  c.given == c.expected && !c.workAreas.empty());
    }
}

TEST(PanelPlaceTest, APanelStandsClearWhollyOnAScreenAndOffForm1) {
    struct Case {
        std::string name;
        std::vector<ScreenRect> workAreas;
        ScreenRect frame;
        bool clear;
    };
    // Its frame is (483,281)-(797,519); the cases at 796 and 801 miss by a single column or row.
    const ScreenRect form1 = form1At(483, 281);
    const std::vector<Case> cases{
        {"right of Form1, touching it", {Wide}, {797, 281, 1258, 493}, true},
        {"grown over the screen's bottom", {Wide}, {797, 281, 1258, 801}, false},
        {"over Form1 by a column", {Wide}, {796, 281, 1257, 493}, false},
        {"under Form1 wholly", {Wide}, {400, 200, 1000, 700}, false},
        {"on another screen", {Left, Right}, {2000, 100, 2461, 312}, true},
        {"across two screens", {Left, Right}, {1700, 100, 2161, 312}, false},
        {"no screens known", {}, {797, 281, 1258, 493}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panel::standsClear(c.workAreas, form1, c.frame), c.clear);
    }
}

TEST(PanelPlaceTest, APlaceBesideStandsClearWheneverThereIsRoom) {
    // Every place of Form1 on a small screen, in steps: where there is room
    // beside it the panel stands clear of it, and it is always wholly on the
    // screen.
    const std::span<const ScreenRect> small(&Small, 1);
    // The bounds keep Form1 wholly on the screen, so the nearest-screen rule plays no part here.
    for (int left = 0; left + Form1Width <= Small.right; left += 37) {
        for (int top = 0; top + Form1Height <= Small.bottom; top += 29) {
            for (const int height : {PanelHeight, GrownHeight}) {
                SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top) + " " +
                             std::to_string(height));
                const ScreenRect form1 = form1At(left, top);
                const ScreenRect place = panel::placeBeside(small, form1, PanelWidth, height);
                // Room on one side is enough, as the panel is smaller than the screen and can
                // shift along that side. At left 259 to 444 neither side has 461 columns; the
                // lower panel then still fits above from top 212 or below up to top 150, which
                // leaves tops 174 and 203 without room.
                const bool room = left >= PanelWidth || Small.right - form1.right >= PanelWidth ||
                                  top >= height || Small.bottom - form1.bottom >= height;
                // Equality tests both directions: without room the place must also be reported as
                // not clear.
                EXPECT_EQ(panel::standsClear(small, form1, place), room);
                // Checked apart from standsClear, whose false does not tell covering Form1 from
                // hanging off the screen.
                EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.right <= Small.right &&
                            place.bottom <= Small.bottom);
            }
        }
    }
}

} // namespace

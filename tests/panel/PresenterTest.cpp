// What both panels show, as the presenter phrases it: each row from a model fed
// with trace lines and a real follower, the Trace row in every state of the
// follower, the progress and its sizes, the names, and the colours with the
// contrast that WCAG 2.1 AA asks of a text.

#include "panel/Presenter.h"
#include "panel/TraceFollower.h"
#include "tests/panel/ModelFeed.h"
#include "tests/panel/TempFolder.h"
#include "tests/panel/TraceLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

using panel::Colour;
using panel::DeviceModel;
using panel::Presenter;
using panel::Row;
using panel::TraceFollower;
using panel::TraceState;
using panel::Watching;
using Obstacle = panel::TraceFollower::Obstacle;

namespace {

using namespace trace_lines;
// Declared here, they hide the system's.
using trace_lines::close;
using trace_lines::open;

class NoReader : public TraceFollower::Reader {
    void onRestart() override {}
    void onLines(std::span<const std::string_view>, std::span<const trace::TraceLine>) override {}
    void onFollowingChanged(bool) override {}
};

using model_feed::feed;

class PresenterTest : public testing::Test {
protected:
    TempFolder temp;
    NoReader reader;
    TraceFollower follower{temp.path() + "/trace.jsonl", reader};
    DeviceModel model;
    Presenter presenter{model, follower};
};

TEST_F(PresenterTest, SaysWhatEachRowShowsAsTheTraceGoesOn) {
    struct Step {
        const char* what;
        std::string lines;
        std::vector<std::string> rows; // from Device to Calls not traced
    };
    constexpr std::int64_t Ms = 1'000'000;
    const std::vector<Step> steps{
        {"nothing yet", "", {"not opened yet", "\u2014", "\u2014", "0", "0"}},
        {"no device",
         init() + open(2),
         {"no device attached", "OpenFirstJovDevice \u2192 2 no device attached", "\u2014", "0",
          "0"}},
        {"the start",
         open() + startCalls(),
         {"open", "SetISink 1.3 level 15 \u2192 0 ok", "\u2014", "0", "0"}},
        {"two ticks 200.5 ms apart",
         tickCalls(-1, 1000 * Ms) + tickCalls(0, 1200 * Ms + 500'000),
         {"open", "SetDataBit 1.3 value 0 \u2192 0 ok", "200.5 ms", "0", "0"}},
        {"a bad line and lost lines",
         "not a call\n" + lost(9, 12) + lost(10, 3),
         {"open", "SetDataBit 1.3 value 0 \u2192 0 ok", "200.5 ms", "1, the last: not a call",
          "15"}},
        {"the close",
         close(),
         {"closed", "CloseJovDevice \u2192 0 ok", "200.5 ms", "1, the last: not a call", "15"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        feed(model, step.lines);
        for (std::size_t row = 0; row < step.rows.size(); ++row) {
            EXPECT_EQ(presenter.text(static_cast<Row>(row)), step.rows[row])
                << Presenter::RowLabels[row];
        }
    }
}

// The whole of what a row may cut, as it is: no markup, nothing escaped.
TEST_F(PresenterTest, DescribesTheLastBadLineAndThePathInPlainText) {
    EXPECT_EQ(presenter.description(Row::BadLines), "");
    EXPECT_EQ(presenter.description(Row::Trace), follower.path());
    const std::string bad = R"(<p style="x">a &amp; b</p> 'c')";
    feed(model, bad + "\n");
    EXPECT_EQ(presenter.description(Row::BadLines), bad);
    EXPECT_EQ(presenter.text(Row::BadLines), "1, the last: " + bad);
    for (const Row row : {Row::Device, Row::LastCall, Row::TogglePeriod, Row::NotTraced}) {
        EXPECT_EQ(presenter.description(row), "");
    }
}

TEST_F(PresenterTest, SaysOfTheTraceWhyItIsNotFollowedOrThatItIsPolled) {
#ifdef _WIN32
    constexpr int Denied = ERROR_ACCESS_DENIED;
#else
    constexpr int Denied = EACCES;
#endif
    struct Case {
        TraceState state;
        const char* shown;
    };
    const std::vector<Case> cases{
        {{true, Obstacle::None, 0, Watching::Notified}, "/t/trace"},
        {{true, Obstacle::None, 0, Watching::Polled}, "/t/trace (changes polled)"},
        {{false, Obstacle::None, 0, Watching::Notified}, "/t/trace (waiting for the file)"},
        {{false, Obstacle::None, 0, Watching::Polled},
         "/t/trace (waiting for the file, changes polled)"},
        {{false, Obstacle::IsADirectory, 0, Watching::Polled},
         "/t/trace (is a directory, changes polled)"},
        {{false, Obstacle::IsADirectory, 0, Watching::Notified}, "/t/trace (is a directory)"},
        {{false, Obstacle::NotARegularFile, 0, Watching::Notified},
         "/t/trace (not a regular file)"},
        {{false, Obstacle::Error, Denied, Watching::Notified}, "/t/trace (permission denied)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Presenter::trace("/t/trace", c.state), c.shown);
    }
    // Any other error in the system's message, as the middle of a sentence.
#ifdef _WIN32
    constexpr int Other = ERROR_SHARING_VIOLATION;
#else
    constexpr int Other = EIO;
#endif
    const std::string other =
        Presenter::trace("/t/trace", {false, Obstacle::Error, Other, Watching::Notified});
    ASSERT_GT(other.size(), std::string("/t/trace (x)").size());
    EXPECT_EQ(other.substr(0, 10), "/t/trace (");
    EXPECT_EQ(other.back(), ')');
    const char first = other[10];
    EXPECT_FALSE(first >= 'A' && first <= 'Z') << other;
    const char last = other[other.size() - 2];
    EXPECT_TRUE(last != '.' && last != '\n' && last != '\r' && last != ' ') << other;

    // The follower's own state: a path that does not exist yet.
    EXPECT_EQ(presenter.text(Row::Trace), follower.path() + " (waiting for the file)");
}

TEST(PresenterProgressTest, SaysHowFarInPercentOfTheSize) {
    struct Case {
        std::int64_t offset;
        std::int64_t size;
        int done;
        const char* text;
    };
    constexpr std::int64_t MiB = std::int64_t{1} << 20;
    const std::vector<Case> cases{
        {0, 16 * MiB, 0, "0 % of 16.0 MiB"},
        {8 * MiB, 16 * MiB, 500, "50 % of 16.0 MiB"},
        {16 * MiB - 1, 16 * MiB, 999, "99 % of 16.0 MiB"},
        {16 * MiB, 16 * MiB, 1000, "100 % of 16.0 MiB"},
        {10, 1000, 10, "1 % of 1000 bytes"},
    };
    for (const Case& c : cases) {
        const panel::Progress progress = Presenter::progress(c.offset, c.size);
        EXPECT_EQ(progress.done, c.done) << c.text;
        EXPECT_EQ(progress.text, c.text);
    }
}

TEST(PresenterProgressTest, GivesSizesToATenthCutInUnitsOf1024) {
    constexpr std::int64_t KiB = 1024;
    constexpr std::int64_t MiB = KiB * 1024;
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {KiB, "1.0 KiB"},
        {KiB + KiB / 2, "1.5 KiB"},
        {MiB - 1, "1023.9 KiB"},
        {MiB, "1.0 MiB"},
        {999 * MiB + 99 * MiB / 100, "999.9 MiB"},
        {1024 * MiB, "1.0 GiB"},
        {std::numeric_limits<std::int64_t>::max(), "7.9 EiB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Presenter::dataSize(bytes), text) << bytes;
    }
    // The widest is as wide as any: the most digits of the widest unit.
    EXPECT_EQ(Presenter::WidestProgress, "100 % of " + Presenter::dataSize(1024 * MiB - 1));
}

TEST(PresenterNamesTest, NamesPortsLinesAndTheirLeds) {
    EXPECT_EQ(Presenter::portTitle(7), "Port 7");
    EXPECT_EQ(Presenter::lineName(0, 4), "0.4");
    EXPECT_EQ(Presenter::ledName(6, 5), "LED 6.5");
    EXPECT_EQ(Presenter::stateName(panel::DeviceState::NoDevice), "no device attached");
    EXPECT_EQ(Presenter::stateColour(panel::DeviceState::Open), Presenter::StateColours[2]);
    // The widest call is one the trace can give.
    trace::TraceCall call;
    call.call = device::Entry::SetDataBit;
    call.port = 0;
    call.bit = 5;
    call.value = -32768;
    call.result = 3;
    EXPECT_EQ(Presenter::lastCall(call), Presenter::WidestCall);
    EXPECT_EQ(Presenter::widestPeriods()[2], "-2562047.8 h");
}

TEST(ContrastTest, IsWcagsRatioOfRelativeLuminances) {
    struct Case {
        Colour a;
        Colour b;
        double ratio;
    };
    const std::vector<Case> cases{
        {{0, 0, 0}, {255, 255, 255}, 21.0},
        {{255, 255, 255}, {0, 0, 0}, 21.0},
        {{0x77, 0x77, 0x77}, {0x77, 0x77, 0x77}, 1.0},
        {{0xbe, 0xbe, 0xbe}, {0xef, 0xef, 0xef}, 1.62},
        {{0x76, 0x76, 0x76}, {255, 255, 255}, 4.54},
        {{255, 0, 0}, {255, 255, 255}, 4.00},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(panel::contrast(c.a, c.b), c.ratio, 0.01);
    }
}

// The colours the presenter sets where it sets both the text and what it
// stands on; those it draws on a theme's colours are checked by each panel.
TEST(ContrastTest, EveryTextOnAColourOfThePresentersIsReadable) {
    for (const Colour state : Presenter::StateColours) {
        EXPECT_GE(panel::contrast(Presenter::BadgeText, state), panel::LeastContrast);
    }
    EXPECT_GE(panel::contrast(Presenter::ProgressText, Presenter::ProgressColour),
              panel::LeastContrast);
}

// A dimmed text stands back from the text round it as far as it may, and no
// further than a readable contrast; a text that has none to spare stays.
TEST(ContrastTest, DimsATextNoFurtherThanItStaysReadable) {
    const std::vector<std::pair<Colour, Colour>> themes{
        {{0, 0, 0}, {0xef, 0xef, 0xef}},          // Qt's default palette
        {{0, 0, 0}, {0xf0, 0xf0, 0xf0}},          // Windows' dialogs
        {{0, 0, 0}, {0xff, 0xff, 0xff}},          //
        {{0xff, 0xff, 0xff}, {0x2d, 0x2d, 0x2d}}, // a dark theme
        {{0x80, 0x80, 0x80}, {0xff, 0xff, 0xff}}, // none to spare
    };
    for (const auto& [text, background] : themes) {
        const Colour dimmed = Presenter::dimmed(text, background);
        const double before = panel::contrast(text, background);
        if (before < panel::LeastContrast) {
            EXPECT_EQ(dimmed, text);
            continue;
        }
        EXPECT_GE(panel::contrast(dimmed, background), panel::LeastContrast);
        EXPECT_LT(panel::contrast(dimmed, background), panel::LeastContrast + 0.5);
        EXPECT_LT(panel::contrast(dimmed, background), before);
    }
}

} // namespace

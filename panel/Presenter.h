#pragma once

#include "panel/DeviceModel.h"
#include "panel/TraceFollower.h"
#include "trace/TraceLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace panel {

// A colour as the panels hand it to their toolkit, 8 bits a channel.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// How far apart two colours are for the eye, from 1 (the same) to 21 (black
// and white), as WCAG 2.1 measures it.
double contrast(Colour a, Colour b);
// What WCAG 2.1 AA asks of every text against its background.
inline constexpr double LeastContrast = 4.5;

// The rows under the lines, from top to bottom.
enum class Row { Device, LastCall, TogglePeriod, BadLines, NotTraced, Trace };
inline constexpr std::size_t RowCount = 6;

// How the follower learns that the trace changed.
enum class Watching {
    Notified, // the file system notifies every change
    Polled,   // it notifies none: the file's size is asked every so often
};

// The follower's state as the Trace row phrases it.
struct TraceState {
    bool following = false;
    TraceFollower::Obstacle obstacle = TraceFollower::Obstacle::None;
    int error = 0; // the system's, for Obstacle::Error
    Watching watching = Watching::Notified;

    static TraceState of(const TraceFollower& follower);
};

// How far a long trace has been read, while it is caught up with.
struct Progress {
    int done = 0;     // of Presenter::ProgressSteps
    std::string text; // "45 % of 16.0 MiB"
};

// The panel's sizes in device-independent pixels (pixels at 96 DPI), the same
// for both panels: the Qt panel gives them to its layouts, the Windows panel
// lays itself out with them by hand.
struct Layout {
    static constexpr int MarginX = 18; // the window's, left and right
    static constexpr int MarginY = 16; // top and bottom
    // Between the lines, the rule under them and the rows.
    static constexpr int SectionSpacing = 10;
    static constexpr int CardSpacing = 8; // between the ports' cards
    static constexpr int CardPaddingX = 12;
    static constexpr int CardPaddingY = 8;
    // After the widest port's name, before its first line.
    static constexpr int TitleSpace = 12;
    // Between the port's name and the lines, and between lines.
    static constexpr int CellSpacing = 14;
    static constexpr int TextGap = 1;        // between a lamp, its line's name and its sink level
    static constexpr int LampSize = 36;      // the square a lamp takes, with room for its glow
    static constexpr double LampRadius = 11; // the coloured disc, in a bezel
    static constexpr double BezelWidth = 2.5;
    static constexpr int SinkFontPercent = 85; // of the window's font
    static constexpr int LabelSpacing = 14;    // between a row's label and its value
    static constexpr int RowSpacing = 6;
    static constexpr int BadgePaddingX = 8; // round the device's state
    static constexpr int BadgePaddingY = 2;
    static constexpr int BadgeRadius = 4;
    static constexpr int ProgressSpacing = 8;  // between the bar and the path
    static constexpr int ProgressPadding = 24; // beyond the bar's widest text
    // The longest path the window widens for; a longer one is cut.
    static constexpr int PathWidth = 560;
};

// What the panel shows, for both panels: every row's text, the state names
// and colours, the widest texts, the progress and why a trace cannot be
// followed. A panel draws what it is given here and adds only the drawing,
// the events and what a screen reader is told. Texts are UTF-8; the path is
// the follower's bytes, which a panel shows with U+FFFD for those that are
// not UTF-8.
class Presenter {
public:
    static constexpr std::string_view Title = "Simulated device";
    static constexpr std::string_view NoLines = "No output line touched yet.";
    static constexpr std::string_view NoValue = "\u2014";
    static constexpr std::array<std::string_view, RowCount> RowLabels{
        "Device", "Last call", "Toggle period", "Bad lines", "Calls not traced", "Trace",
    };
    // By DeviceState.
    static constexpr std::array<std::string_view, 4> StateNames{
        "not opened yet",
        "no device attached",
        "open",
        "closed",
    };
    // The badge behind the device state, by DeviceState, and its text.
    static constexpr std::array<Colour, 4> StateColours{{
        {0x75, 0x75, 0x75}, // not opened
        {0xc6, 0x28, 0x28}, // no device
        {0x2e, 0x7d, 0x32}, // open
        {0x37, 0x47, 0x4f}, // closed
    }};
    static constexpr Colour BadgeText{0xff, 0xff, 0xff};
    // The flat colour of a lamp's middle, lit and dark, and its bezel.
    static constexpr Colour LitColour{0x4c, 0xf0, 0x6c};
    static constexpr Colour DarkColour{0x2c, 0x3b, 0x30};
    static constexpr Colour BezelColour{0x46, 0x4a, 0x48};
    // Set apart from the levels, for a line that the trace never gave one.
    static constexpr Colour NoSinkColour{0xa0, 0x52, 0x2d};
    // The part of the progress bar that is done, and its text there.
    static constexpr Colour ProgressColour{0x1b, 0x5e, 0x20};
    static constexpr Colour ProgressText{0xff, 0xff, 0xff};
    static constexpr int ProgressSteps = 1000;

    // Wide enough for the longest texts of the rows that change with every
    // call, so that a call moves nothing.
    static constexpr std::string_view WidestCall =
        "SetDataBit 0.5 value -32768 \u2192 3 reference not open";
    static constexpr std::string_view WidestProgress = "100 % of 1023.9 MiB";
    // Each unit's widest, as rounding may give it.
    static std::array<std::string, 3> widestPeriods();

    Presenter(const DeviceModel& model, const TraceFollower& follower)
        : model_(model), follower_(follower) {}

    // What the row says.
    std::string text(Row row) const;
    // The whole of what a row may cut (the last bad line, the path), as
    // plain text for a tooltip and a screen reader; empty for the others.
    std::string description(Row row) const;
    // While a long trace is caught up with.
    std::optional<Progress> progress() const;

    static std::string_view stateName(DeviceState state);
    static Colour stateColour(DeviceState state);
    static std::string lastCall(const std::optional<trace::TraceCall>& call);
    static std::string togglePeriod(const std::optional<std::int64_t>& ns);
    static std::string badLines(int count, std::string_view last);
    // The path, and why it is not followed or that its changes are polled.
    static std::string trace(std::string_view path, const TraceState& state);
    static Progress progress(std::int64_t offset, std::int64_t size);
    // "999 bytes", "16.0 MiB": to a tenth, cut, in units of 1024.
    static std::string dataSize(std::int64_t bytes);

    // "Port 0", "0.4", "LED 0.4".
    static std::string portTitle(int port);
    static std::string lineName(int port, int bit);
    static std::string ledName(int port, int bit);

    // A text that stands back from the others (the lines' placeholder): as
    // far from text towards background as it may go and still keep
    // LeastContrast against background.
    static Colour dimmed(Colour text, Colour background);

private:
    const DeviceModel& model_;
    const TraceFollower& follower_;
};

} // namespace panel

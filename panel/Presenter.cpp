/*
 * Phrases the state of the device model and the trace follower as the texts, colours and progress
 * a panel draws. The const members read both objects afresh at each call and pass plain values to
 * the static functions, which do the formatting and need no Presenter. The two objects are held by
 * reference, so they must outlive it. The colour helpers at the top serve dimmed, which weighs a
 * blend of two colours by their contrast.
 */
#include "panel/Presenter.h"

#include "panel/FollowedFile.h"
#include "panel/PeriodText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace panel {

namespace {

// WCAG 2.1's relative luminance of an sRGB colour.
double luminance(Colour colour) {
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

// The colour a share of the way from one to the other, in steps of a hundredth.
Colour between(Colour from, Colour to, int hundredths) {
    const auto channel = [hundredths](std::uint8_t a, std::uint8_t b) {
        // Adding 50 rounds to the nearest; the weights add up to 100, so the result stays within 0
        // to 255.
        return static_cast<std::uint8_t>((a * (100 - hundredths) + b * hundredths + 50) / 100);
    };
    return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

std::string whyNotFollowing(const TraceState& state) {
    switch (state.obstacle) {
    case TraceFollower::Obstacle::None:
        break;
    case TraceFollower::Obstacle::IsADirectory:
        return "is a directory";
    case TraceFollower::Obstacle::NotARegularFile:
        return "not a regular file";
    case TraceFollower::Obstacle::Error: {
        std::string text = FollowedFile::reason(state.error);
        // The reason stands in brackets after the path, so a leading ASCII capital is lowered;
        // other bytes are left alone.
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        }
        return text;
    }
    }
    return "waiting for the file";
}

} // namespace

double contrast(Colour a, Colour b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TraceState TraceState::of(const TraceFollower& follower) {
    return {follower.isFollowing(), follower.obstacle(), follower.error(),
            follower.polls() ? Watching::Polled : Watching::Notified};
}

std::array<std::string, 3> Presenter::widestPeriods() {
    // These round to "-10000.0 ms", "-1000000.0 s" and "-2562047.8 h". The first two are the last
    // values before the next unit takes over, with a minus sign for extra width.
    return {periodText(-9'999'999'999), periodText(-999'999'999'999'999),
            periodText(std::numeric_limits<std::int64_t>::min())};
}

std::string Presenter::text(Row row) const {
    switch (row) {
    case Row::Device:
        return std::string(stateName(model_.state()));
    case Row::LastCall:
        return lastCall(model_.lastCall());
    case Row::TogglePeriod:
        return togglePeriod(model_.togglePeriodNs());
    case Row::BadLines:
        return badLines(model_.badLines(), model_.lastBadLine());
    case Row::NotTraced:
        return std::to_string(model_.notTraced());
    case Row::Trace:
        return trace(follower_.path(), TraceState::of(follower_));
    }
    return {};
}

std::string Presenter::description(Row row) const {
    switch (row) {
    case Row::BadLines:
        return model_.badLines() == 0 ? std::string() : model_.lastBadLine();
    case Row::Trace:
        return follower_.path();
    default:
        return {};
    }
}

std::optional<Progress> Presenter::progress() const {
    if (!follower_.isCatchingUp()) {
        return std::nullopt;
    }
    return progress(follower_.offset(), follower_.size());
}

std::string_view Presenter::stateName(DeviceState state) {
    return StateNames[static_cast<std::size_t>(state)];
}

Colour Presenter::stateColour(DeviceState state) {
    return StateColours[static_cast<std::size_t>(state)];
}

std::string Presenter::lastCall(const std::optional<trace::TraceCall>& call) {
    return call ? call->describe() : std::string(NoValue);
}

std::string Presenter::togglePeriod(const std::optional<std::int64_t>& ns) {
    return ns ? periodText(*ns) : std::string(NoValue);
}

std::string Presenter::badLines(int count, std::string_view last) {
    return count == 0 ? "0" : std::to_string(count) + ", the last: " + std::string(last);
}

std::string Presenter::trace(std::string_view path, const TraceState& state) {
    // The obstacle and the polling share one pair of brackets, as in "a.log (permission denied,
    // changes polled)". A trace that is followed through notifications shows its path alone.
    std::string note = state.following ? std::string() : whyNotFollowing(state);
    if (state.watching == Watching::Polled) {
        note += note.empty() ? "changes polled" : ", changes polled";
    }
    std::string text(path);
    if (!note.empty()) {
        ((text += " (") += note) += ')';
    }
    return text;
}

Progress Presenter::progress(std::int64_t offset, std::int64_t size) {
    // An empty file counts as fully read, which also avoids dividing by zero. The product is taken
    // as a double because a large offset times ProgressSteps could overflow an integer. The
    // percentage is cut, not rounded: 459 steps show as 45 %.
    const int done = size <= 0 ? ProgressSteps
                               : static_cast<int>(ProgressSteps * static_cast<double>(offset) /
                                                  static_cast<double>(size));
    return {done, std::to_string(done * 100 / ProgressSteps) + " % of " + dataSize(size)};
}

std::string Presenter::dataSize(std::int64_t bytes) {
    constexpr std::array<std::string_view, 6> Units{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    // Whole tenths of the unit, cut, counted without a double's rounding.
    std::size_t unit = 0;
    std::uint64_t scale = 1024;
    // Moves up a unit while the number would reach 1024: 1'048'575 bytes stay "1023.9 KiB", one
    // more makes "1.0 MiB".
    while (unit + 1 < Units.size() && static_cast<std::uint64_t>(bytes) / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    const auto value = static_cast<std::uint64_t>(bytes);
    // The whole units and the remainder are multiplied by 10 apart, since ten times a size in EiB
    // would not fit 64 bits. 1536 bytes give 10 + 512 * 10 / 1024 = 15 tenths, "1.5 KiB".
    const std::uint64_t tenths = value / scale * 10 + value % scale * 10 / scale;
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + ' ' +
           std::string(Units[unit]);
}

std::string Presenter::portTitle(int port) {
    return "Port " + std::to_string(port);
}

std::string Presenter::lineName(int port, int bit) {
    return std::to_string(port) + '.' + std::to_string(bit);
}

std::string Presenter::ledName(int port, int bit) {
    return "LED " + lineName(port, bit);
}

Colour Presenter::dimmed(Colour text, Colour background) {
    Colour chosen = text;
    for (int hundredths = 1; hundredths <= 100; ++hundredths) {
        const Colour next = between(text, background, hundredths);
        // Stops at the first step too faint to read and keeps the one before. Black on white ends
        // after 46 steps at 117 a channel, as the next, 120, falls just below 4.5. If the very
        // first step fails, the text keeps its own colour, even one that was too faint already.
        if (contrast(next, background) < LeastContrast) {
            break;
        }
        chosen = next;
    }
    return chosen;
}

} // namespace panel

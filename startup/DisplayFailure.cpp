/*
 * Works out, from Qt's fatal message and the display settings, one line that says why no window
 * could be opened. The plugin list is cut out of the message and compared with the platforms the
 * settings ask for. Only when none of those is in the list are missing plugins given as the
 * reason; otherwise the line names the display, or says that none is set. endOnDisplayFailure()
 * prints the line and ends the process.
 */
#include "startup/DisplayFailure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace startup {
namespace {

// Qt ends its fatal message with the plugins it has, in its own words.
constexpr std::string_view AvailableMarker = "Available platform plugins are: ";

// An unset variable and an empty one both give "", so the empty() tests below treat them alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The parts are views into text, which must outlive them. An empty part in the middle is kept
// ("xcb;;vnc" gives three), but a separator at the end adds none, and empty text gives no parts.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{}
                                             : text.substr(end + separator.size());
    }
    return parts;
}

std::string_view availablePlugins(std::string_view message) {
    const std::size_t begin = message.find(AvailableMarker);
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::string_view list = message.substr(begin + AvailableMarker.size());
    // Without a full stop or newline, find_first_of gives npos and the rest of the message is
    // taken.
    return list.substr(0, list.find_first_of(".\n"));
}

// What the settings ask Qt for, and the setting that asks.
std::pair<std::vector<std::string_view>, std::string>
askedPlatforms(const DisplaySettings& settings) {
    // These views point into settings, so the result must not outlive it. "xcb:a;wayland" gives
    // xcb and wayland.
    std::vector<std::string_view> names;
    if (!settings.platforms.empty()) {
        for (std::string_view platform : split(settings.platforms, ";")) {
            if (!platform.empty()) {
                names.push_back(platform.substr(0, platform.find(':')));
            }
        }
        return {names, "QT_QPA_PLATFORM=" + settings.platforms};
    }
    if (!settings.display.empty()) {
        return {{"xcb"}, "DISPLAY=" + settings.display};
    }
    if (!settings.waylandDisplay.empty()) {
        return {{"wayland"}, "WAYLAND_DISPLAY=" + settings.waylandDisplay};
    }
    return {};
}

} // namespace

DisplaySettings DisplaySettings::fromEnvironment() {
    return {environment("DISPLAY"), environment("WAYLAND_DISPLAY"), environment("QT_QPA_PLATFORM")};
}

std::string displayFailureLine(std::string_view program, const DisplaySettings& settings,
                               std::string_view qtFatalMessage) {
    std::string line(program);
    const std::string_view available = availablePlugins(qtFatalMessage);
    const std::vector<std::string_view> plugins = split(available, ", ");
    const auto [asked, askedBy] = askedPlatforms(settings);
    // none_of is true for an empty range, so without the first test having no settings at all
    // would count as a missing plugin.
    const bool allMissing =
        !asked.empty() && std::none_of(asked.begin(), asked.end(), [&](auto name) {
            return std::find(plugins.begin(), plugins.end(), name) != plugins.end();
        });
    if (allMissing) {
        line += ": Qt has no platform plugin ";
        for (std::size_t i = 0; i < asked.size(); ++i) {
            line += i == 0 ? "\"" : " or \"";
            line += asked[i];
            line += '"';
        }
        line += " (for " + askedBy + "); it has ";
        line += available.empty() ? std::string_view{"none"} : available;
    } else if (!settings.display.empty() || !settings.waylandDisplay.empty()) {
        line += ": cannot open the display ";
        // DISPLAY goes first here, as in askedPlatforms().
        line += !settings.display.empty() ? settings.display : settings.waylandDisplay;
    } else {
        line += ": no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    line += '\n';
    return line;
}

void endOnDisplayFailure(std::string_view program, std::string_view qtFatalMessage) {
    const std::string line =
        displayFailureLine(program, DisplaySettings::fromEnvironment(), qtFatalMessage);
    std::fputs(line.c_str(), stderr);
    // _Exit runs no destructors or atexit handlers, so nothing of a half-started Qt is torn down.
    std::_Exit(2);
}

} // namespace startup

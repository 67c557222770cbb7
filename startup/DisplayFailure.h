#pragma once

#include <string>
#include <string_view>

namespace startup {

// The settings that choose Qt's platform and its display.
struct DisplaySettings {
    std::string display;        // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string platforms;      // QT_QPA_PLATFORM: names split at ';', options after ':'

    static DisplaySettings fromEnvironment();
};

// The line, newline included, that a program says instead of Qt's fatal
// message when Qt could not start a platform (its exit status is then 2).
// When every platform the settings ask for (QT_QPA_PLATFORM's, or else the
// one the display set is for: xcb for DISPLAY, wayland for WAYLAND_DISPLAY)
// is missing from Qt's list of available plugins, it names them; otherwise
// the display could not be opened, or none is set.
std::string displayFailureLine(std::string_view program, const DisplaySettings& settings,
                               std::string_view qtFatalMessage);

// Says that line for the settings of this process's environment on standard
// error, and ends the program with status 2 at once.
[[noreturn]] void endOnDisplayFailure(std::string_view program, std::string_view qtFatalMessage);

} // namespace startup

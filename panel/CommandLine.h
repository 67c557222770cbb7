#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace panel {

// device-panel's command line, read the same way on both systems:
//   device-panel [--help | --version] [--at X,Y] [--beside PID] TRACE-FILE
struct CommandLine {
    enum class Action {
        Show,    // the window, on trace, beside beside's window or at at if given
        Help,    // said: the usage and the help, for standard output
        Version, // said: the version, for standard output
        Wrong,   // said: what is wrong, then the usage, for standard error
    };
    // A window's top left corner.
    struct Place {
        int x = 0;
        int y = 0;
        bool operator==(const Place&) const = default;
    };

    // The arguments after the program's name, as the system's bytes (UTF-8
    // on Windows).
    static CommandLine read(const std::vector<std::string>& arguments);

    // The exit status for all but Show: 0, or 2 for a wrong command line.
    int status() const { return action == Action::Wrong ? 2 : 0; }

    Action action = Action::Show;
    std::string said; // UTF-8, ending in a newline
    std::string trace;
    std::optional<Place> at;
    std::optional<std::uint32_t> beside; // a process id
};

} // namespace panel

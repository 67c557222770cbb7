#include "panel/CommandLine.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace panel {

namespace {

// What the two systems do differently: the unit of --at, how the panel can
// fail and where the licence is.
#ifdef _WIN32
constexpr std::string_view AtUnit = "screen pixels";
constexpr std::string_view Failures = "2 for a wrong command line,\n"
                                      "1 when the window cannot be shown.\n";
constexpr std::string_view Licence = "License MIT: see the LICENSE file.\n";
#else
constexpr std::string_view AtUnit = "pixels at 96 DPI";
constexpr std::string_view Failures = "2 for a wrong command line\n"
                                      "or no display.\n";
constexpr std::string_view Licence =
    "License MIT: see the LICENSE file (/usr/share/doc/ledblinker/copyright when installed).\n";
#endif

constexpr std::string_view Usage =
    "usage: device-panel [--help | --version] [--at X,Y] [--beside PID] TRACE-FILE\n";

std::string help() {
    std::string text(Usage);
    text += "\n"
            "Draws the simulated device from the trace file that its library writes\n"
            "(RAKJOV_SIM_TRACE), and follows the file as calls are appended. The\n"
            "file need not exist yet: the panel waits for it.\n"
            "\n"
            "      --at X,Y      open the window with its top left corner at X,Y, in\n"
            "                    ";
    text += AtUnit;
    text += ", or on the nearest screen when that is off\n"
            "                    every one\n"
            "      --beside PID  open the window beside the window of process PID\n"
            "                    (ledblinker-sim gives ledblinker's), wholly on its\n"
            "                    screen and clear of it, and minimised when it is;\n"
            "                    at X,Y, if given, when that window does not show\n"
            "  -h, --help        show this help and exit\n"
            "  -v, --version     show the version and exit\n"
            "\n"
            "Without either the window system places the window; so does Wayland's\n"
            "compositor whatever the options.\n"
            "\n"
            "Exit status: 0 when the window is closed, ";
    text += Failures;
    return text;
}

std::string version() {
    std::string text = "device-panel " LEDBLINKER_VERSION "\n"
                       "Copyright (c) 2026 The ledblinker authors\n";
    text += Licence;
    return text;
}

CommandLine wrong(std::string_view what, std::string_view argument = {}) {
    CommandLine line;
    line.action = CommandLine::Action::Wrong;
    line.said = "device-panel: ";
    ((line.said += what) += argument) += '\n';
    line.said += Usage;
    return line;
}

// "X,Y", whole numbers of pixels, nothing else.
std::optional<CommandLine::Place> place(std::string_view text) {
    CommandLine::Place at;
    const char* end = text.data() + text.size();
    const auto [comma, xError] = std::from_chars(text.data(), end, at.x);
    if (xError != std::errc() || comma == end || *comma != ',') {
        return std::nullopt;
    }
    const auto [rest, yError] = std::from_chars(comma + 1, end, at.y);
    if (yError != std::errc() || rest != end) {
        return std::nullopt;
    }
    return at;
}

// A process id: a whole number above 0, nothing else.
std::optional<std::uint32_t> processId(std::string_view text) {
    std::uint32_t id = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, id);
    if (error != std::errc() || rest != end || id == 0) {
        return std::nullopt;
    }
    return id;
}

// Whether arg is the option name, given as "name VALUE" or "name=VALUE".
bool isOption(std::string_view arg, std::string_view name) {
    return arg == name || (arg.starts_with(name) && arg[name.size()] == '=');
}

// The value of the option name at arguments[i]: the next argument (then i
// moves onto it), or what follows the "="; nothing when it is missing.
std::optional<std::string_view> optionValue(const std::vector<std::string>& arguments,
                                            std::size_t& i, std::string_view name) {
    const std::string_view arg = arguments[i];
    if (arg != name) {
        return arg.substr(name.size() + 1);
    }
    if (i + 1 == arguments.size()) {
        return std::nullopt;
    }
    return arguments[++i];
}

} // namespace

CommandLine CommandLine::read(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool trace = false;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (options && (arg == "-h" || arg == "--help")) {
            return {Action::Help, help(), {}, {}, {}};
        }
        if (options && (arg == "-v" || arg == "--version")) {
            return {Action::Version, version(), {}, {}, {}};
        }
        if (options && isOption(arg, "--at")) {
            const auto value = optionValue(arguments, i, "--at");
            if (!value) {
                return wrong("--at needs a place, X,Y");
            }
            line.at = place(*value);
            if (!line.at) {
                return wrong("--at takes a place X,Y in whole pixels; given: ", *value);
            }
        } else if (options && isOption(arg, "--beside")) {
            const auto value = optionValue(arguments, i, "--beside");
            if (!value) {
                return wrong("--beside needs a process id");
            }
            line.beside = processId(*value);
            if (!line.beside) {
                return wrong("--beside takes a process id; given: ", *value);
            }
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            return wrong("unknown option ", arg);
        } else if (trace) {
            return wrong("one trace file only; also given: ", arg);
        } else {
            line.trace = arg;
            trace = true;
        }
    }
    if (!trace) {
        return wrong("no trace file given");
    }
    if (line.trace.empty()) {
        return wrong("the trace file's name is empty");
    }
    return line;
}

} // namespace panel

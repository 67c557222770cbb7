/*
 * Turns the program's arguments into one request and, for that request, the text to print. The
 * constructor settles the request and, for a wrong command line, the complaint; text() only reads
 * them, so it can be called repeatedly. The device library search runs in text(), and only for a
 * version request, so parsing never touches the file system.
 */
#include "ui/CommandLine.h"

#include "device/DeviceLibrary.h"

#include <string_view>

namespace ui {

namespace {

constexpr std::string_view Usage = "usage: ledblinker [--help | --version]\n";

#if defined(_WIN32)
// Opens with an empty line because text() puts it straight after Usage, which a wrong command line
// prints alone. The options listed here must match the comparisons in the constructor.
constexpr std::string_view Help =
    "\n"
    "Blinks six LEDs wired to the digital outputs of an I/O device, through the\n"
    "device maker's library rakjov.dll, in one window, Form1: its button starts\n"
    "the blinking, and closing the window closes the device. The library is\n"
    "looked for beside ledblinker.exe and in the system folder when the button\n"
    "is first pressed; --version says which file that search finds now.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and the device library it would load,\n"
    "                 and exit\n"
    "\n"
    "Exit status: 0 when the window is closed, 1 for a run-time error (the\n"
    "device library cannot be loaded or lacks an entry point), 2 for a wrong\n"
    "command line.\n";
constexpr std::string_view Licence = "License MIT: see the LICENSE file.\n";
#else
constexpr std::string_view Help =
    "\n"
    "Blinks six LEDs wired to the digital outputs of an I/O device, through the\n"
    "device maker's library librakjov.so, in one window, Form1: its button\n"
    "starts the blinking, and closing the window closes the device. The library\n"
    "is looked for through the system's library search (LD_LIBRARY_PATH, the\n"
    "loader's cache, the system's folders) when the button is first pressed;\n"
    "--version says which file that search finds now.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and the device library it would load,\n"
    "                 and exit\n"
    "\n"
    "Exit status: 0 when the window is closed, or a signal closes it, 1 for a\n"
    "run-time error (the device library cannot be loaded or lacks an entry\n"
    "point), 2 for a wrong command line or no display, 128 + the signal for a\n"
    "second signal while the first waits.\n";
constexpr std::string_view Licence = "License MIT: see the LICENSE file "
                                     "(/usr/share/doc/ledblinker/copyright when installed).\n";
#endif

} // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return;
    }
    const std::string_view first = arguments.front();
    if (first == "-h" || first == "--help") {
        request_ = Request::Help;
    } else if (first == "-v" || first == "--version") {
        request_ = Request::Version;
    } else {
        request_ = Request::Wrong;
        // The size test comes first, so an empty argument never reaches front(). A lone "-" counts
        // as a plain argument, while "-x" and "--" are unknown options.
        wrong_ = first.size() > 1 && first.front() == '-'
                     ? "unknown option " + arguments.front()
                     : "no arguments are taken; given: " + arguments.front();
        // Keeps the complaint about the first argument: without this return, "foo bar" would be
        // reported as "bar".
        return;
    }
    // Reached only after a valid option, which must stand alone: "--help --version" becomes Wrong
    // and names "--version".
    if (arguments.size() > 1) {
        request_ = Request::Wrong;
        wrong_ = "no arguments are taken; given: " + arguments[1];
    }
}

std::string CommandLine::text() const {
    switch (request_) {
    case Request::Help:
        return std::string(Usage) + std::string(Help);
    case Request::Version:
        // LEDBLINKER_VERSION must be a string literal, since it is joined to its neighbours at
        // compile time.
        return "ledblinker " LEDBLINKER_VERSION "\n"
               "Copyright (c) 2026 The ledblinker authors\n" +
               std::string(Licence) +
               "Device library: " + device::DeviceLibrary::whatTheSearchFinds() + "\n";
    case Request::Wrong:
        return "ledblinker: " + wrong_ + "\n" + std::string(Usage);
    case Request::Window:
        break;
    }
    // For Window there is nothing to say, so the text is empty.
    return {};
}

} // namespace ui

// device-panel: the simulated device's LEDs, drawn from its trace file.

#include "panel/qt/DevicePanel.h"
#include "panel/qt/PanelPlacer.h"
#include "startup/DisplayFailure.h"
#include "startup/StandardStreams.h"

#include <QApplication>
#include <QByteArrayList>
#include <QPoint>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr char Usage[] =
    "usage: device-panel [--help | --version] [--at X,Y] [--beside PID] TRACE-FILE\n";
constexpr char Help[] = "\n"
                        "Draws the simulated device from the trace file that its library writes\n"
                        "(RAKJOV_SIM_TRACE), and follows the file as calls are appended. The\n"
                        "file need not exist yet: the panel waits for it.\n"
                        "\n"
                        "      --at X,Y      open the window with its top left corner at X,Y, in\n"
                        "                    pixels at 96 DPI, or on the nearest screen when that\n"
                        "                    is off every one\n"
                        "      --beside PID  open the window beside the window of process PID\n"
                        "                    (ledblinker-sim gives ledblinker's), wholly on its\n"
                        "                    screen and clear of it, and minimised when it is;\n"
                        "                    at X,Y, if given, when that window does not show\n"
                        "  -h, --help        show this help and exit\n"
                        "  -v, --version     show the version and exit\n"
                        "\n"
                        "Without either, and under Wayland, the window system places the window.\n"
                        "\n"
                        "Exit status: 0 when the window is closed, 2 for a wrong command line\n"
                        "or no display.\n";
constexpr char Version[] =
    "device-panel " LEDBLINKER_VERSION "\n"
    "Copyright (c) 2026 The ledblinker authors\n"
    "License MIT: see the LICENSE file (/usr/share/doc/ledblinker/copyright when installed).\n";

int usageError(const char* what, const char* argument) {
    std::fprintf(stderr, "device-panel: %s%s\n%s", what, argument, Usage);
    return 2;
}

// "X,Y", whole numbers of pixels.
std::optional<QPoint> place(std::string_view text) {
    int x = 0;
    int y = 0;
    const char* end = text.data() + text.size();
    const auto [comma, xError] = std::from_chars(text.data(), end, x);
    if (xError != std::errc() || comma == end || *comma != ',') {
        return std::nullopt;
    }
    const auto [rest, yError] = std::from_chars(comma + 1, end, y);
    if (yError != std::errc() || rest != end) {
        return std::nullopt;
    }
    return QPoint(x, y);
}

// A process id: a whole number above 0.
std::optional<std::int64_t> processId(std::string_view text) {
    std::int64_t id = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, id);
    if (error != std::errc() || rest != end || id <= 0) {
        return std::nullopt;
    }
    return id;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt's X11 and Wayland platforms need a server; another one named in
// QT_QPA_PLATFORM (offscreen, vnc, ...) may need none.
bool hasNoDisplay() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) {
        return false;
    }
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        return true;
    }
    for (const QByteArray& platform : platforms.split(';')) {
        const QByteArray name = platform.split(':').constFirst();
        if (name != "xcb" && !name.startsWith("wayland")) {
            return false;
        }
    }
    return true;
}

// A display that is named but cannot be opened ends Qt with a fatal message
// and an abort; it is said plainly instead, as no display is. Qt's warnings
// before it say what went wrong.
void endOnFatalMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        startup::endOnDisplayFailure("device-panel", message.toStdString());
    }
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    startup::openNullOnClosed();
    const char* trace = nullptr;
    std::optional<QPoint> at;
    std::optional<std::int64_t> beside;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            return 0;
        }
        if (options && (arg == "-v" || arg == "--version")) {
            std::fputs(Version, stdout);
            return 0;
        }
        if (options && (arg == "--at" || arg.starts_with("--at="))) {
            const char* value = arg == "--at" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 5;
            if (value == nullptr) {
                return usageError("--at needs a place, X,Y", "");
            }
            at = place(value);
            if (!at) {
                return usageError("--at takes a place X,Y in whole pixels; given: ", value);
            }
        } else if (options && (arg == "--beside" || arg.starts_with("--beside="))) {
            const char* value =
                arg == "--beside" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 9;
            if (value == nullptr) {
                return usageError("--beside needs a process id", "");
            }
            beside = processId(value);
            if (!beside) {
                return usageError("--beside takes a process id; given: ", value);
            }
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            return usageError("unknown option ", argv[i]);
        } else if (trace != nullptr) {
            return usageError("one trace file only; also given: ", argv[i]);
        } else {
            trace = argv[i];
        }
    }
    if (trace == nullptr) {
        return usageError("no trace file given", "");
    }
    if (*trace == '\0') {
        return usageError("the trace file's name is empty", "");
    }
    if (hasNoDisplay()) {
        std::fputs("device-panel: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n",
                   stderr);
        return 2;
    }

    const QtMessageHandler qtHandler = qInstallMessageHandler(endOnFatalMessage);
    // Qt takes only its own options out of the command line; the trace file
    // was checked above.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(qtHandler);
    // The name as its bytes: a name that is not text is still the file's.
    panel::DevicePanel panel(trace);
    // Beside the program's window (by ledblinker-sim) or where it is told,
    // and without taking the focus from the program.
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel::PanelPlacer placer(panel, at, beside);
    placer.show();
    return QApplication::exec();
}

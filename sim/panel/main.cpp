// device-panel: the simulated device's LEDs, drawn from its trace file.

#include "sim/panel/DevicePanel.h"
#include "startup/DisplayFailure.h"
#include "startup/StandardStreams.h"
#include "ui/Form1Geometry.h"

#include <QApplication>
#include <QByteArrayList>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr char Usage[] = "usage: device-panel [--help | --version] TRACE-FILE\n";
constexpr char Help[] = "\n"
                        "Draws the simulated device from the trace file that its library writes\n"
                        "(RAKJOV_SIM_TRACE), and follows the file as calls are appended. The\n"
                        "file need not exist yet: the panel waits for it.\n"
                        "\n"
                        "  -h, --help     show this help and exit\n"
                        "  -v, --version  show the version and exit\n"
                        "\n"
                        "Exit status: 0 when the window is closed, 2 for a wrong command line\n"
                        "or no display.\n";
constexpr char Version[] =
    "device-panel " LEDBLINKER_VERSION "\n"
    "Copyright (c) 2026 The ledblinker authors\n"
    "License MIT: see the LICENSE file (/usr/share/doc/ledblinker/copyright when installed).\n";

// Right of ledblinker's window (its client area at 0,0), clear of the frame a
// window manager gives it.
constexpr QPoint BesideTheProgram{
    ui::twipsToPixels(ui::Form1ClientWidthTwips, ui::StandardDpi) + 24, 0};

int usageError(const char* what, const char* argument) {
    std::fprintf(stderr, "device-panel: %s%s\n%s", what, argument, Usage);
    return 2;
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
        std::fputs(startup::displayFailureLine("device-panel",
                                               startup::DisplaySettings::fromEnvironment(),
                                               message.toStdString())
                       .c_str(),
                   stderr);
        std::_Exit(2);
    }
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    startup::openNullOnClosed();
    const char* trace = nullptr;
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
        if (options && arg == "--") {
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
    panel::DevicePanel panel(QFile::decodeName(trace));
    // Beside the program's window, which opens at the screen's top left, and
    // without taking the focus from it.
    panel.move(BesideTheProgram);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.show();
    return QApplication::exec();
}

// device-panel: the simulated device's LEDs, drawn from its trace file.

#include "panel/CommandLine.h"
#include "panel/qt/DevicePanel.h"
#include "panel/qt/PanelPlacer.h"
#include "startup/DisplayFailure.h"
#include "startup/StandardStreams.h"

#include <QApplication>
#include <QByteArrayList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
    const panel::CommandLine line =
        panel::CommandLine::read(std::vector<std::string>(argv + 1, argv + argc));
    if (line.action != panel::CommandLine::Action::Show) {
        std::fputs(line.said.c_str(), line.status() == 0 ? stdout : stderr);
        return line.status();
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
    panel::DevicePanel panel(line.trace);
    // Beside the program's window (by ledblinker-sim) or where it is told,
    // and without taking the focus from the program.
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel::PanelPlacer placer(panel, line.at, line.beside);
    placer.show();
    return QApplication::exec();
}

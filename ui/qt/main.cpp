#include "startup/DisplayFailure.h"
#include "startup/StandardStreams.h"
#include "ui/CommandLine.h"
#include "ui/qt/ErrorReportingApplication.h"
#include "ui/qt/Form1.h"

#if defined(Q_OS_UNIX)
#include "ui/qt/CloseOnSignal.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Without a display, with one that cannot be opened, or without the platform
// plugin for it, Qt ends the program with a fatal message and an abort; that
// is said plainly instead, with exit status 2. Qt's warnings before it say
// what went wrong.
void endOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        startup::endOnDisplayFailure("ledblinker", message.toStdString());
    }
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

// Only --help and --version, answered before any display is opened; Qt is
// given the program name only.
int main(int argc, char* argv[]) {
    startup::openNullOnClosed();
    const ui::CommandLine commandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.request() != ui::CommandLine::Request::Window) {
        std::fputs(commandLine.text().c_str(), commandLine.isError() ? stderr : stdout);
        return commandLine.exitStatus();
    }
    int qtArgc = 1;
    char* args[] = {argv[0], nullptr};
    const QtMessageHandler qtHandler = qInstallMessageHandler(endOnFatalMessage);
    ErrorReportingApplication app(qtArgc, args);
    qInstallMessageHandler(qtHandler);
#if defined(Q_OS_UNIX)
    CloseOnSignal closeOnSignal;
    // Nobody need be there to dismiss a box when a signal asks for the close.
    QObject::connect(&closeOnSignal, &CloseOnSignal::closing, &app,
                     &ErrorReportingApplication::reportUnattended);
#endif
    Form1 form;
    form.show();
    return app.exec();
}

#include "startup/StandardStreams.h"
#include "ui/CommandLine.h"
#include "ui/win32/ConsoleClose.h"
#include "ui/win32/Form1.h"
#include "ui/win32/MessageLoop.h"
#include "ui/win32/RunTimeErrorReport.h"
#include "win32/Arguments.h"
#include "win32/Say.h"

#include <commctrl.h>

#include <exception>

// Only --help and --version, answered to the console the program was started
// from, else in a box. What fails before the window is up (no window, no
// timer) gets the run-time error report, with no owner.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    startup::openNullOnClosed();
    const ui::CommandLine commandLine(win32::arguments());
    if (commandLine.request() != ui::CommandLine::Request::Window) {
        win32::say(commandLine.text(), commandLine.isError(), L"ledblinker");
        return commandLine.exitStatus();
    }
    ConsoleClose::attachToParentConsole();
    try {
        // The button in the visual style of common controls 6 (see the manifest).
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        Form1 form(instance);
        const ConsoleClose consoleClose(form.window());
        ShowWindow(form.window(), show);
        return MessageLoop(form).run();
    } catch (...) {
        return reportRunTimeError(nullptr, std::current_exception());
    }
}

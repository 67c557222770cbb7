#include "startup/StandardStreams.h"
#include "ui/win32/ConsoleClose.h"
#include "ui/win32/Form1.h"
#include "ui/win32/MessageLoop.h"
#include "ui/win32/RunTimeErrorReport.h"

#include <commctrl.h>

// The program takes no command line. What fails before the window is up (no
// window, no timer) gets the same report, with no owner.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    startup::openNullOnClosed();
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

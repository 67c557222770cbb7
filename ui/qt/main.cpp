#include "ui/qt/ErrorReportingApplication.h"
#include "ui/qt/Form1.h"

#if defined(Q_OS_UNIX)
#include "ui/qt/CloseOnSignal.h"
#endif

// The program takes no command line: Qt is given the program name only.
int main(int, char* argv[]) {
    int argc = 1;
    char* args[] = {argv[0], nullptr};
    ErrorReportingApplication app(argc, args);
#if defined(Q_OS_UNIX)
    CloseOnSignal closeOnSignal;
#endif
    Form1 form;
    form.show();
    return app.exec();
}

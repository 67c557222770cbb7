// GoogleTest with a QApplication on Qt's offscreen platform, so the widgets and
// the event loop are real while no display is needed.

#include "ui/qt/ErrorReportingApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no Qt, and Qt's warnings would mix into the list.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    ErrorReportingApplication app(qtArgc, argv);
    return RUN_ALL_TESTS();
}

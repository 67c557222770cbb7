// SIGINT and SIGTERM close the window as the user does, through the real
// event loop and the real simulated library.

#include "ui/qt/CloseOnSignal.h"
#include "support/SimTrace.h"
#include "ui/qt/Form1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

using testsupport::SimTrace;

namespace {

extern "C" void ignoreSignal(int) {}

std::vector<std::string> callNames(const SimTrace& trace) {
    std::vector<std::string> names;
    for (const auto& call : trace.calls()) {
        names.push_back(call.call);
    }
    return names;
}

struct SignalCase {
    const char* name;
    std::vector<int> raised;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class CloseOnSignalTest : public testing::TestWithParam<SignalCase> {};

// However many signals arrive, the window unloads once: one close of the
// device, no tick after it.
TEST_P(CloseOnSignalTest, ClosesTheWindowOnceWhileItBlinks) {
    SimTrace trace;
    CloseOnSignal closeOnSignal;
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTest::qWait(300);

    for (int signal : GetParam().raised) {
        ASSERT_EQ(std::raise(signal), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 2000);
    QTest::qWait(500);

    const auto names = callNames(trace);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "CloseJovDevice");
    EXPECT_EQ(std::count(names.begin(), names.end(), "CloseJovDevice"), 1);
    EXPECT_GE(std::count(names.begin(), names.end(), "SetDataBit"), 6) << "it was blinking";
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseOnSignalTest,
                         testing::Values(SignalCase{"Interrupt", {SIGINT}},
                                         SignalCase{"Terminate", {SIGTERM}},
                                         SignalCase{"Several", {SIGINT, SIGTERM, SIGINT}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CloseOnSignalLifeTest, ThePreviousHandlersComeBack) {
    struct sigaction own {};
    own.sa_handler = ignoreSignal;
    sigemptyset(&own.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) {
        ASSERT_EQ(sigaction(signal, &own, nullptr), 0);
    }
    {
        CloseOnSignal closeOnSignal;
        struct sigaction during {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, ignoreSignal);
    }
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction after {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, ignoreSignal) << signal;
    }
}

} // namespace

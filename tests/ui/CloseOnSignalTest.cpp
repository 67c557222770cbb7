// SIGHUP, SIGINT and SIGTERM close the window as the user does, through the
// real event loop and the real simulated library; a second one ends the
// program at once.

#include "ui/qt/CloseOnSignal.h"
#include "support/SimTrace.h"
#include "ui/qt/Form1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class CloseOnSignalTest : public testing::TestWithParam<SignalCase> {};

// The window unloads once: one close of the device, no tick after it.
TEST_P(CloseOnSignalTest, ClosesTheWindowOnceWhileItBlinks) {
    SimTrace trace;
    CloseOnSignal closeOnSignal;
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    const auto ticksCalls = [&] {
        const auto names = callNames(trace);
        return std::count(names.begin(), names.end(), "SetDataBit");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ticksCalls() >= 6, 5000);

    ASSERT_EQ(std::raise(GetParam().signal), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 2000);
    QTest::qWait(500);

    const auto names = callNames(trace);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "CloseJovDevice");
    EXPECT_EQ(std::count(names.begin(), names.end(), "CloseJovDevice"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseOnSignalTest,
                         testing::Values(SignalCase{"Hangup", SIGHUP},
                                         SignalCase{"Interrupt", SIGINT},
                                         SignalCase{"Terminate", SIGTERM}),
                         [](const auto& param) { return std::string(param.param.name); });

struct SecondSignalCase {
    const char* name;
    int first;
    int second;
};

void PrintTo(const SecondSignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SecondSignalTest : public testing::TestWithParam<SecondSignalCase> {};

// The first signal is still waiting for the event loop, as when the device
// library hangs inside a call: the second ends the program with 128 + its
// number, and the device gets no call.
TEST_P(SecondSignalTest, EndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SecondSignalCase& c = GetParam();
    EXPECT_EXIT(
        {
            SimTrace trace;
            CloseOnSignal closeOnSignal;
            Form1 form;
            std::raise(c.first);
            std::raise(c.second);
            std::fprintf(stderr, "still running\n");
            std::exit(0);
        },
        testing::ExitedWithCode(128 + c.second), testing::Not(testing::HasSubstr("still")));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SecondSignalTest,
    testing::Values(SecondSignalCase{"InterruptTwice", SIGINT, SIGINT},
                    SecondSignalCase{"TerminateThenInterrupt", SIGTERM, SIGINT},
                    SecondSignalCase{"InterruptThenTerminate", SIGINT, SIGTERM},
                    SecondSignalCase{"HangupTwice", SIGHUP, SIGHUP}),
    [](const auto& param) { return std::string(param.param.name); });

// A signal ignored when the program starts stays ignored, as nohup and
// shells expect of their background jobs.
TEST(CloseOnSignalLifeTest, ASignalIgnoredAtTheStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
    {
        CloseOnSignal closeOnSignal;
        struct sigaction during {};
        sigaction(SIGINT, nullptr, &during);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
        EXPECT_NE(during.sa_handler, SIG_DFL);
    }
    sigaction(SIGINT, &before, nullptr);
}

TEST(CloseOnSignalLifeTest, ThePreviousHandlersComeBack) {
    struct sigaction own {};
    own.sa_handler = ignoreSignal;
    sigemptyset(&own.sa_mask);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        ASSERT_EQ(sigaction(signal, &own, nullptr), 0);
    }
    {
        CloseOnSignal closeOnSignal;
        for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
            struct sigaction during {};
            sigaction(signal, nullptr, &during);
            EXPECT_NE(during.sa_handler, ignoreSignal) << signal;
        }
    }
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction after {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, ignoreSignal) << signal;
    }
}

} // namespace

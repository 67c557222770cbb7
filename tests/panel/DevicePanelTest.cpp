// The device panel on Qt's offscreen platform, following trace files that the
// tests write, and checked by what it draws: each LED's pixels, its labels,
// and what a screen reader is given of them.

#include "panel/qt/DevicePanel.h"
#include "panel/TraceFollower.h"
#include "panel/qt/Lamp.h"
#include "panel/qt/PortCard.h"
#include "panel/qt/QtColour.h"
#include "panel/qt/QtTraceFollower.h"
#include "panel/qt/TextReadout.h"
#include "tests/panel/NoFreeDescriptors.h"
#include "tests/panel/TraceLines.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using panel::DevicePanel;
using panel::Lamp;
using panel::PortCard;
using panel::QtTraceFollower;
using panel::TextReadout;
using panel::TraceFollower;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

using namespace trace_lines;
// Declared here, they hide the system's.
using trace_lines::close;
using trace_lines::open;

enum class Led { Lit, Dark };
using DrawnLed = std::pair<std::string, Led>;

void PrintTo(Led led, std::ostream* os) {
    *os << (led == Led::Lit ? "lit" : "dark");
}

class DevicePanelTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void showPanel(const QString& tracePath) {
        makePanel(tracePath);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void showPanel() { showPanel(path); }
    // Apart from showPanel, so that a test can look at the panel before its window is shown, when
    // nothing has been read yet. encodeName turns the path into the bytes that the file system
    // knows it by.
    void makePanel(const QString& tracePath) {
        panel = std::make_unique<DevicePanel>(QFile::encodeName(tracePath).toStdString());
    }

    // Appends to the trace, as the simulator does: written and closed at once.
    void append(const std::string& text, const QString& to = {}) {
        // An empty target means the trace under test. Bytes for another file are counted as well:
        // the callers go on to copy or rename that file over the trace, or let the panel follow
        // it, so the panel reads them in the end.
        QFile file(to.isEmpty() ? path : to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())),
                  static_cast<qint64>(text.size()));
        written += static_cast<std::int64_t>(text.size());
    }

    const TraceFollower& follower() const {
        return panel->findChild<QtTraceFollower*>()->follower();
    }

    // Until the panel has read every byte written, then drawn it.
    void waitUntilRead() {
        // The wait ends at or above the target, and the equality after it catches a count that
        // went over: with 300 bytes written, a follower that read 100 of them twice stands at 400
        // and fails. A torn last line counts as read though it is not yet drawn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return follower().bytesRead() >= written; }, 5000))
            << "read " << follower().bytesRead() << " of " << written << " bytes";
        EXPECT_EQ(follower().bytesRead(), written) << "bytes were read more than once";
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Every LED on screen in reading order, by the colour of its middle.
    std::vector<DrawnLed> drawnLeds() const {
        // The LEDs are read from the pixels of a rendered panel, so a state that is kept but not
        // drawn fails. Each is entered with the place of its middle, y before x, and sorting then
        // gives the rows from the top and each row from the left.
        const QImage image = panel->grab().toImage();
        std::vector<std::tuple<int, int, DrawnLed>> found;
        for (const PortCard* card : panel->findChildren<PortCard*>()) {
            if (!card->isVisibleTo(panel.get())) {
                continue;
            }
            for (int bit = 0; bit < PortCard::Bits; ++bit) {
                const QRect lamp = card->lampRect(bit);
                // A null rectangle stands for a line the trace has not touched: it has no lamp and
                // gets no entry.
                if (lamp.isNull()) {
                    continue;
                }
                const QPoint middle = card->mapTo(panel.get(), lamp.center());
                const QRgb pixel = image.pixel(middle);
                const std::string name = std::to_string(card->port()) + "." + std::to_string(bit);
                EXPECT_TRUE(pixel == Lamp::LitColour.rgb() || pixel == Lamp::DarkColour.rgb())
                    << name << " is neither lit nor dark";
                found.emplace_back(
                    middle.y(), middle.x(),
                    DrawnLed{name, pixel == Lamp::LitColour.rgb() ? Led::Lit : Led::Dark});
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<DrawnLed> leds;
        leds.reserve(found.size());
        for (const auto& [y, x, led] : found) {
            leds.push_back(led);
        }
        return leds;
    }

    // An absent or hidden widget gives an empty string, so a test that expects a text also checks
    // that it is visible. The texts live in two kinds of widget, hence the two casts.
    QString shown(const char* name) const {
        const auto* widget = panel->findChild<QWidget*>(name);
        if (!widget || !widget->isVisibleTo(panel.get())) {
            return {};
        }
        if (const auto* readout = qobject_cast<const TextReadout*>(widget)) {
            return readout->text();
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        return label ? label->text() : QString();
    }

    // The LED of a line ("0.4") as a screen reader is given it.
    QAccessibleInterface* accessibleLed(const std::string& line) const {
        // The name is taken as one digit, a point and one digit: "0.4" gives '0' - '0' = 0 for the
        // port and '4' - '0' = 4 for the bit. The bit is also the index of the LED among its
        // card's accessible children. A missing card gives null, which fails the test here but
        // does not stop it, so the callers check before use.
        const int port = line[0] - '0';
        const int bit = line[2] - '0';
        auto* card = panel->findChild<PortCard*>(QStringLiteral("port-%1").arg(port));
        QAccessibleInterface* led =
            card ? QAccessible::queryAccessibleInterface(card)->child(bit) : nullptr;
        EXPECT_TRUE(led != nullptr) << "no LED " << line;
        return led;
    }
    bool lineShown(const std::string& line) const {
        QAccessibleInterface* led = accessibleLed(line);
        return led && !led->state().invisible;
    }
    std::string shownSink(const std::string& line) const {
        QAccessibleInterface* led = accessibleLed(line);
        return led && !led->state().invisible ? led->text(QAccessible::Description).toStdString()
                                              : std::string();
    }

    // The order of these members counts: path is built from dir, so dir comes first, and the panel
    // comes last, so that it is destroyed before the folder it watches is deleted.
    QTemporaryDir dir;
    QString path = dir.filePath("trace.jsonl");
    std::int64_t written = 0;
    std::unique_ptr<DevicePanel> panel;
};

const std::vector<DrawnLed> AllDark{{"0.4", Led::Dark}, {"0.5", Led::Dark}, {"0.6", Led::Dark},
                                    {"0.7", Led::Dark}, {"1.1", Led::Dark}, {"1.3", Led::Dark},
                                    {"6.5", Led::Dark}};
// After a tick that sets the bits: 6.5 has a sink level but is never written.
const std::vector<DrawnLed> AllLit{{"0.4", Led::Lit}, {"0.5", Led::Lit}, {"0.6", Led::Lit},
                                   {"0.7", Led::Lit}, {"1.1", Led::Lit}, {"1.3", Led::Lit},
                                   {"6.5", Led::Dark}};

TEST_F(DevicePanelTest, DrawsEachTouchedLineByPortAndBitLitWhileItsDataBitIsSet) {
    struct Stage {
        const char* what;
        std::string calls;
        std::vector<DrawnLed> leds;
    };
    // The stages build on one another, as each appends to the same trace. In the last one a value
    // of 1 sets a bit just as -1 does; 1.1 is set and stays lit, because the call that would clear
    // it has result 3; and the refused calls on 2.0, 0.9 and 4.4 bring up no LED.
    const std::vector<Stage> stages{
        {"nothing yet", "", {}},
        {"the start: sink levels, no data bit written",
         startCalls(),
         {{"0.4", Led::Dark},
          {"0.6", Led::Dark},
          {"0.7", Led::Dark},
          {"1.1", Led::Dark},
          {"1.3", Led::Dark},
          {"6.5", Led::Dark}}},
        {"the first tick", tickCalls(-1), AllLit},
        {"the second tick", tickCalls(0), AllDark},
        {"one line set, one cleared, failed calls",
         data(0, 7, 1) + data(1, 1, -1) + data(1, 1, 0, 3) + data(2, 0, -1, 3) + data(0, 9, -1, 5) +
             sink(4, 4, 15, 3),
         {{"0.4", Led::Dark},
          {"0.5", Led::Dark},
          {"0.6", Led::Dark},
          {"0.7", Led::Lit},
          {"1.1", Led::Lit},
          {"1.3", Led::Dark},
          {"6.5", Led::Dark}}},
    };
    showPanel();
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        append(stage.calls);
        waitUntilRead();
        EXPECT_THAT(drawnLeds(), ElementsAreArray(stage.leds));
        EXPECT_EQ(shown("badLines"), "0");
    }
    EXPECT_TRUE(shown("port-2").isEmpty() && shown("port-4").isEmpty());
}

TEST_F(DevicePanelTest, ShowsEachLinesSinkLevelOrThatItHasNone) {
    showPanel();
    append(startCalls() + sink(2, 0, 0) + sink(2, 1, 7) + sink(2, 1, 3) + sink(2, 2, 16, 6) +
           data(2, 2, -1) + tickCalls(-1));
    waitUntilRead();
    const std::vector<std::pair<const char*, const char*>> expected{
        {"0.4", "sink 15"}, {"0.6", "sink 15"}, {"0.7", "sink 15"}, {"1.1", "sink 15"},
        {"1.3", "sink 15"}, {"6.5", "sink 15"}, {"2.0", "sink 0"},  {"2.1", "sink 3"},
    };
    for (const auto& [line, level] : expected) {
        EXPECT_EQ(shownSink(line), level) << line;
    }
    // Written but never given a level; a level out of range was refused.
    for (const char* line : {"0.5", "2.2"}) {
        EXPECT_THAT(shownSink(line), HasSubstr("no sink")) << line;
        // "sink 1" is the beginning of both "sink 15" and "sink 16", so this one pattern rules out
        // a level borrowed from another line as well as the refused one.
        EXPECT_THAT(shownSink(line), testing::Not(HasSubstr("sink 1"))) << line;
    }
}

struct StateCase {
    const char* what;
    std::string calls;
    const char* shown;
    int colour; // index into Presenter::StateColours
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.what;
}

class DeviceStateTest : public DevicePanelTest, public testing::WithParamInterface<StateCase> {};

TEST_P(DeviceStateTest, ShowsTheDeviceStateInWordsAndColour) {
    showPanel();
    append(GetParam().calls);
    waitUntilRead();
    EXPECT_EQ(shown("deviceState"), GetParam().shown);
    // The badge's background, inside its margin and clear of its rounded corners.
    const auto* badge = panel->findChild<QLabel*>("deviceState");
    const QPoint inside = badge->mapTo(panel.get(), QPoint(3, badge->height() / 2));
    EXPECT_EQ(
        panel->grab().toImage().pixel(inside),
        panel::qColour(panel::Presenter::StateColours[static_cast<std::size_t>(GetParam().colour)])
            .rgb());
}

// Successful calls move the state, and so does an opening with result 2, which has a state of its
// own. An opening with result 1 leaves the panel at not opened yet, and a close with result 3
// leaves the device open. The last number picks the colour: 0 not opened, 1 no device, 2 open, 3
// closed.
INSTANTIATE_TEST_SUITE_P(
    States, DeviceStateTest,
    testing::Values(StateCase{"NothingYet", "", "not opened yet", 0},
                    StateCase{"InitialisedOnly", init(), "not opened yet", 0},
                    StateCase{"OpenBeforeInit", open(1), "not opened yet", 0},
                    StateCase{"NoDeviceAttached", init() + open(2), "no device attached", 1},
                    StateCase{"Open", startCalls() + tickCalls(-1), "open", 2},
                    StateCase{"Closed", startCalls() + tickCalls(-1) + close(), "closed", 3},
                    StateCase{"FailedCloseLeavesItOpen", init() + open() + close(3), "open", 2},
                    StateCase{"ReopenedAfterClose", init() + open() + close() + open(), "open", 2}),
    [](const testing::TestParamInfo<StateCase>& param) { return param.param.what; });

TEST_F(DevicePanelTest, ShowsTheLastCallAndItsResult) {
    // Refused calls are shown as well, with the result in words. The code 42 has no words and
    // appears as the bare number. Line and value stand as the call gave them, even port 9, which
    // was refused.
    const std::vector<std::pair<std::string, const char*>> cases{
        {init(), "InitJovLibraries → 0 ok"},
        {open(2), "OpenFirstJovDevice → 2 no device attached"},
        {data(1, 3, -1), "SetDataBit 1.3 value -1 → 0 ok"},
        {sink(6, 5, 15, 3), "SetISink 6.5 level 15 → 3 reference not open"},
        {sink(9, 0, 15, 4), "SetISink 9.0 level 15 → 4 bad port"},
        {data(0, 8, 0, 5), "SetDataBit 0.8 value 0 → 5 bad bit"},
        {sink(0, 4, 99, 6), "SetISink 0.4 level 99 → 6 bad level"},
        {close(7), "CloseJovDevice → 7 null reference"},
        {close(42), "CloseJovDevice → 42"},
    };
    showPanel();
    EXPECT_EQ(shown("lastCall"), "—");
    for (const auto& [line, text] : cases) {
        append(line);
        waitUntilRead();
        EXPECT_EQ(shown("lastCall"), text);
    }
}

TEST_F(DevicePanelTest, ShowsThePeriodBetweenTheLastTwoTogglesOfALine) {
    struct Step {
        std::string calls;
        const char* period;
    };
    constexpr std::int64_t Ms = 1'000'000;
    // The tick at 1000 ms is the first toggle, and one toggle makes no period. The one at 1100
    // changes nothing. At 1250 the bits are cleared: 1250 - 1000 = 250.0 ms, so the idle tick has
    // not moved the start. Then 1450.5 - 1250 = 200.5 ms. The six lines of a tick toggle at one
    // time, so a period taken across lines would be 0.
    const std::vector<Step> steps{
        {startCalls(), "—"},
        {tickCalls(-1, 1000 * Ms), "—"},
        {tickCalls(-1, 1100 * Ms), "—"}, // the same value again: no toggle
        {tickCalls(0, 1250 * Ms), "250.0 ms"},
        {tickCalls(-1, 1450 * Ms + 500'000), "200.5 ms"},
    };
    showPanel();
    for (const Step& step : steps) {
        append(step.calls);
        waitUntilRead();
        EXPECT_EQ(shown("togglePeriod"), step.period);
    }
}

TEST_F(DevicePanelTest, CountsAndShowsLinesThatAreNotCallsAndGoesOn) {
    // Among these are well-formed JSON that is no call, calls with a member missing or of the
    // wrong kind, and text that breaks the JSON grammar, such as the number 01 or a comma before
    // the closing brace. A level of 300 makes a bad line, while a refused level of 99 is a call
    // like any other, as ShowsTheLastCallAndItsResult has it.
    const std::vector<std::string> bad{
        "garbage",
        "",
        "[1,2,3]",
        R"({"t_ns":1,"call":"Blink","result":0})",
        R"({"t_ns":1,"call":"SetDataBit","bit":5,"value":-1,"result":0})",
        R"({"t_ns":1,"call":"SetDataBit","port":0,"bit":5.5,"value":-1,"result":0})",
        R"({"t_ns":1,"call":"SetDataBit","port":"0","bit":5,"value":-1,"result":0})",
        R"({"t_ns":1,"call":"SetISink","port":0,"bit":5,"level":300,"result":0})",
        R"({"call":"InitJovLibraries","result":0})",
        R"({"t_ns":1,"call":"InitJovLibraries"})",
        R"({"t_ns":1,"call":"SetDataBit","port":0,"bit":5,"val)",
        R"({"t_ns":01,"call":"InitJovLibraries","result":0})",
        R"({"t_ns":1,"call":"InitJovLibraries","result":0}x)",
        R"({"t_ns":1,"call":"InitJovLibraries","result":0,})",
        R"({"t_ns":-,"call":"InitJovLibraries","result":0})",
        R"({"t_ns":1,"call":"InitJovLibraries","result":0)",
        R"({"t_ns":1,"call":InitJovLibraries,"result":0})",
        R"({"t_ns":1,"call":"InitJovLibraries","result":tru})",
        R"({"t_ns":1,"call":"InitJovLibraries","result":"0"})",
        R"({"t_ns":1,"call":7,"result":0})",
    };
    std::string trace = startCalls();
    for (const std::string& line : bad) {
        // A good call follows each bad line, so the reader has to find its place again every time.
        trace += line + "\n" + data(0, 7, -1);
    }
    showPanel();
    append(trace + data(1, 3, -1) + "\x01\xff not text\n");
    waitUntilRead();
    EXPECT_THAT(shown("badLines").toStdString(), HasSubstr(std::to_string(bad.size() + 1) + ","));
    EXPECT_THAT(shown("badLines").toStdString(), HasSubstr("not text"));
    EXPECT_THAT(drawnLeds(),
                testing::IsSupersetOf({DrawnLed{"0.7", Led::Lit}, DrawnLed{"1.3", Led::Lit},
                                       DrawnLed{"0.4", Led::Dark}}));
    // Several of the bad lines name bit 5 of port 0, so an LED there would mean that one of them
    // had been applied in part.
    EXPECT_FALSE(lineShown("0.5"));
    EXPECT_EQ(shown("lastCall"), "SetDataBit 1.3 value -1 → 0 ok");

    append(data(0, 4, -1));
    waitUntilRead();
    EXPECT_THAT(drawnLeds(), testing::Contains(DrawnLed{"0.4", Led::Lit}));
}

// A name that is not text (nor anything in the locale's encoding) is the
// file's all the same; it is shown with a replacement character for each byte
// that is not text.
TEST_F(DevicePanelTest, FollowsATraceWhoseNameIsNotText) {
    const std::string name = QFile::encodeName(dir.path()).toStdString() + "/\xff\xfe.jsonl";
    const std::string calls = startCalls() + tickCalls(-1);
    // The temporary stream is destroyed, and its file closed, at the end of this statement, so the
    // content is complete before the panel opens it. The name goes round append, which takes a
    // QString, hence the count set by hand.
    ASSERT_TRUE(std::ofstream(name) << calls);
    written = static_cast<std::int64_t>(calls.size());
    panel = std::make_unique<DevicePanel>(name);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    waitUntilRead();
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllLit));
    EXPECT_EQ(shown("trace"), dir.path() + QStringLiteral("/\uFFFD\uFFFD.jsonl"));
}

// Markup that Qt would draw as a heading and an image, were it taken as rich
// text; the second one without a slash, to be a file's name.
constexpr char Markup[] =
    R"(<h1 style="font-size:120px">BIG</h1><img src="x.png" width=300 height=200>)";
constexpr char MarkupName[] = R"(<h1 style="font-size:120px">BIG<img src=x width=300 height=200>)";

TEST_F(DevicePanelTest, ShowsEveryTextFromTheTraceAsPlainText) {
    path = dir.filePath(MarkupName);
    append(startCalls() + tickCalls(-1));
    showPanel();
    waitUntilRead();
    panel->layout()->activate();
    // Measured once the LEDs are in place and the layout is settled, so that only the bad line can
    // change the size after this.
    const QSize before = panel->size();

    append(std::string(Markup) + "\n");
    waitUntilRead();
    panel->layout()->activate();
    EXPECT_EQ(panel->size(), before) << "the window grew";
    EXPECT_THAT(shown("badLines").toStdString(), HasSubstr(Markup));
    EXPECT_THAT(shown("trace").toStdString(), HasSubstr(MarkupName));
    // Every label, and every tooltip as Qt shows it, is one line of text: the
    // trace's and the bad line's tooltips hold them whole.
    EXPECT_FALSE(panel->findChild<QLabel*>("badLines")->toolTip().isEmpty());
    const int line = panel->fontMetrics().height();
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        const std::string name = label->objectName().toStdString();
        // Taken as rich text, the 120 px heading or the image would make the label far taller than
        // two lines of the panel's font.
        EXPECT_LT(label->sizeHint().height(), 2 * line) << name;
        if (label->toolTip().isEmpty()) {
            continue;
        }
        // The event that a resting mouse pointer would cause, sent by hand so that no hover time
        // has to pass. Qt shows the tooltip as a top-level window of its own, named
        // qtooltip_label, so it is found among the application's windows and not below the panel.
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(label, &help);
        const QWidget* tip = nullptr;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "qtooltip_label" && w->isVisible()) {
                tip = w;
            }
        }
        ASSERT_NE(tip, nullptr) << name;
        EXPECT_LT(tip->sizeHint().height(), 3 * line) << name << "'s tooltip";
        QToolTip::hideText();
    }
}

// A screen reader is given the whole bad line and the whole path as they
// are, not the tooltip's markup that shows them.
TEST_F(DevicePanelTest, DescribesTheBadLineAndThePathInPlainText) {
    path = dir.filePath(MarkupName);
    const std::string bad = std::string(Markup) + " &amp; <b>'\"";
    append(startCalls() + bad + "\n");
    showPanel();
    waitUntilRead();
    const std::vector<std::pair<const char*, QString>> rows{
        {"badLines", QString::fromStdString(bad)},
        {"trace", QFileInfo(path).absoluteFilePath()},
    };
    for (const auto& [name, whole] : rows) {
        SCOPED_TRACE(name);
        auto* label = panel->findChild<QLabel*>(name);
        QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(readout, nullptr);
        EXPECT_EQ(readout->text(QAccessible::Description).toStdString(), whole.toStdString());
        EXPECT_NE(label->toolTip(), whole) << "the tooltip is rich text";
        EXPECT_THAT(label->toolTip().toStdString(), HasSubstr(whole.toHtmlEscaped().toStdString()));
    }

    // A trace that starts again has no bad line to describe.
    ASSERT_TRUE(QFile::resize(path, 0));
    append(startCalls());
    waitUntilRead();
    auto* label = panel->findChild<QLabel*>("badLines");
    EXPECT_TRUE(
        QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description).isEmpty());
}

// What the follower tells, the panel shows: why it cannot follow the path,
// and a trace that starts again drawn afresh. (The follower's cases are the
// core's, in FollowedTraceTest.)
TEST_F(DevicePanelTest, ShowsWhyItCannotFollowThePathAndDrawsANewTraceAfresh) {
    ASSERT_TRUE(QDir().mkdir(path));
    showPanel();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown("trace") == absolute + " (is a directory)"; }, 5000))
        << shown("trace").toStdString();
    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown("trace") == absolute + " (waiting for the file)"; }, 5000))
        << shown("trace").toStdString();

    append(startCalls() + tickCalls(-1));
    waitUntilRead();
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllLit));
    EXPECT_EQ(shown("trace"), absolute);
    ASSERT_TRUE(QFile::resize(path, 0));
    append(init(100) + open() + sink(3, 3, 9) + data(3, 3, -1));
    waitUntilRead();
    EXPECT_THAT(drawnLeds(), ElementsAreArray({DrawnLed{"3.3", Led::Lit}}));
    EXPECT_EQ(shownSink("3.3"), "sink 9");
}

// Where no watch can be had (the process had no descriptor left as the panel
// was made, as for a user out of inotify instances), the panel's own looks
// follow the trace, and its row says so. (The other ways are the core's, in
// FollowedTraceTest.)
TEST_F(DevicePanelTest, FollowsByItsOwnLooksWhereNoWatchCanBeHadAndSaysSo) {
    // Qt's fonts and styles loaded first, which a panel needs descriptors for.
    makePanel(dir.filePath("another"));
    panel->grab();
    panel.reset();
    {
        const NoFreeDescriptors none;
        ASSERT_TRUE(none.lowered());
        makePanel(path);
    }
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown("trace") == absolute + " (waiting for the file, changes polled)"; },
        5000))
        << shown("trace").toStdString();
    append(startCalls() + tickCalls(-1));
    waitUntilRead();
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllLit));
    EXPECT_EQ(shown("trace"), absolute + " (changes polled)");
    append(tickCalls(0));
    waitUntilRead();
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllDark));
}

// Every text of the window against what it is drawn on, in Qt's default
// palette as the widgets hold it: WCAG 2.1 AA asks 4.5:1.
TEST_F(DevicePanelTest, EveryTextStandsOutFromWhatItIsDrawnOn) {
    showPanel();
    const auto expectReadable = [&](const QColor& text, const QColor& background,
                                    const std::string& what) {
        EXPECT_GE(panel::contrast(panel::panelColour(text), panel::panelColour(background)),
                  panel::LeastContrast)
            << what << ": " << text.name().toStdString() << " on "
            << background.name().toStdString();
    };
    // The palette's groups a widget is drawn with: the panel is shown without
    // being activated, and activated later.
    const auto groups = [](const QWidget* widget) {
        return widget->isEnabled()
                   ? std::vector<QPalette::ColorGroup>{QPalette::Active, QPalette::Inactive}
                   : std::vector<QPalette::ColorGroup>{QPalette::Disabled};
    };
    const auto expectWidget = [&](const QWidget* widget, QPalette::ColorRole background) {
        for (const QPalette::ColorGroup group : groups(widget)) {
            expectReadable(widget->palette().color(group, widget->foregroundRole()),
                           widget->palette().color(group, background),
                           widget->objectName().toStdString() + " " +
                               widget->metaObject()->className());
        }
    };

    // With no line yet: the placeholder.
    ASSERT_FALSE(shown("noLines").isEmpty());
    expectWidget(panel->findChild<QLabel*>("noLines"), QPalette::Window);

    append(startCalls() + sink(2, 0, 16, 6) + data(2, 0, -1) + "not a call\n");
    waitUntilRead();
    // The labels stand on the window; the badge is the presenter's.
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisibleTo(panel.get()) && label->objectName() != "deviceState") {
            expectWidget(label, QPalette::Window);
        }
    }
    for (const panel::Colour state : panel::Presenter::StateColours) {
        expectReadable(panel::qColour(panel::Presenter::BadgeText), panel::qColour(state),
                       "the device state");
    }
    for (const TextReadout* readout : panel->findChildren<TextReadout*>()) {
        expectWidget(readout, readout->backgroundRole());
    }
    // The cards draw on the base colour, "no sink" in a colour of its own.
    for (const PortCard* card : panel->findChildren<PortCard*>()) {
        if (card->isVisibleTo(panel.get())) {
            expectWidget(card, card->backgroundRole());
            for (const QPalette::ColorGroup group : groups(card)) {
                expectReadable(panel::qColour(panel::Presenter::NoSinkColour),
                               card->palette().color(group, card->backgroundRole()), "no sink");
            }
        }
    }
    expectReadable(QToolTip::palette().color(QPalette::ToolTipText),
                   QToolTip::palette().color(QPalette::ToolTipBase), "a tooltip");

    // The progress bar, half done, as its style draws it without a text: its
    // text colours against every colour of the part done and of the rest.
    auto* progress = panel->findChild<QProgressBar*>("progress");
    progress->setValue(progress->maximum() / 2);
    progress->setFormat(QString());
    const QImage bar = progress->grab().toImage();
    const QPalette& palette = progress->palette();
    for (int y = 3; y < bar.height() - 3; ++y) {
        expectReadable(palette.color(QPalette::HighlightedText), bar.pixelColor(bar.width() / 4, y),
                       "the progress, on the part done");
        expectReadable(palette.color(QPalette::Text), bar.pixelColor(3 * bar.width() / 4, y),
                       "the progress, on the rest");
    }
}

TEST_F(DevicePanelTest, ShowsATogglePeriodOfAnyLengthWhole) {
    struct Case {
        std::int64_t from;
        std::int64_t to;
        const char* shown;
    };
    constexpr std::int64_t S = 1'000'000'000;
    constexpr std::int64_t Longest = std::numeric_limits<std::int64_t>::max();
    // The unit changes with the length: 9999.9 ms is still in milliseconds and 10 s in seconds;
    // 999999 s is still in seconds and 1000000 s in hours, 1000000 / 3600 = 277.8. The largest
    // time is about 9223372037 s, or 2562047.8 h. Times that run backwards give a negative period,
    // in the unit its size calls for.
    const std::vector<Case> cases{
        {0, 250'000'000, "250.0 ms"},   {0, 9'999'900'000, "9999.9 ms"},
        {0, 10 * S, "10.0 s"},          {0, 3 * 3600 * S, "10800.0 s"},
        {0, 999'999 * S, "999999.0 s"}, {0, 1'000'000 * S, "277.8 h"},
        {0, Longest, "2562047.8 h"},    {Longest, 0, "-2562047.8 h"},
        {10 * S, 0, "-10.0 s"},
    };
    showPanel();
    append(startCalls());
    const auto* label = panel->findChild<TextReadout*>("togglePeriod");
    for (const Case& c : cases) {
        // Lit at one time and dark at the other: the first toggle is timed
        // from the last case's.
        append(data(0, 4, -1, 0, c.from) + data(0, 4, 0, 0, c.to));
        waitUntilRead();
        EXPECT_EQ(shown("togglePeriod"), c.shown);
        // Comparing the width of the text with the room inside the readout shows whether it is
        // cut, which text() alone would not tell.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << c.shown << " is cut";
    }
}

TEST_F(DevicePanelTest, FitsTheWindowToTheTraceAgainAfterARestart) {
    const std::string after = init(100) + open() + sink(3, 3, 9) + data(3, 3, -1);
    // As large as a panel that only ever saw the new trace.
    const QString fresh = dir.filePath("fresh.jsonl");
    // The expected size comes from a first panel that follows a trace with the new content only,
    // so it is right for whatever fonts are in use.
    showPanel(fresh);
    append(after, fresh);
    waitUntilRead();
    const QSize fitted = panel->size();
    panel.reset();
    // The next panel has a follower of its own that counts from 0, so written starts again with
    // it.
    written = 0;

    showPanel();
    append(startCalls() + tickCalls(-1) + data(2, 0, -1) + data(4, 7, -1) + data(5, 1, -1));
    waitUntilRead();
    // If the further ports 2, 4 and 5 did not make the window grow, shrinking back would prove
    // nothing.
    ASSERT_GT(panel->height(), fitted.height());
    ASSERT_TRUE(QFile::resize(path, 0));
    append(after);
    waitUntilRead();
    EXPECT_EQ(panel->size(), fitted);
}

TEST_F(DevicePanelTest, ShowsHowManyCallsWereNotTracedApartFromBadLines) {
    showPanel();
    EXPECT_EQ(shown("notTraced"), "0");
    // The two notes add up: 12 + 3 = 15. They are no calls, so the last call shown is still the
    // last SetDataBit of the tick.
    append(startCalls() + R"({"t_ns":7,"lost_lines":12})" + "\n" + tickCalls(-1) +
           R"({"t_ns":9,"lost_lines":3})" + "\n");
    waitUntilRead();
    EXPECT_EQ(shown("notTraced"), "15");
    EXPECT_EQ(shown("badLines"), "0");
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllLit));
    EXPECT_EQ(shown("lastCall"), "SetDataBit 1.3 value -1 → 0 ok");

    // Lines of that kind that are not well formed are bad lines.
    const std::vector<std::string> bad{
        R"({"t_ns":10,"lost_lines":-1})",
        R"({"t_ns":10,"lost_lines":"4"})",
        R"({"t_ns":10,"lost_lines":2.5})",
        R"({"lost_lines":4})",
        R"({"t_ns":10,"call":"CloseJovDevice","lost_lines":4})",
    };
    // The last of the five is a call and a count of lost lines in one. It is refused as a whole,
    // so the total stays at 15 while the bad lines reach 5.
    for (const std::string& line : bad) {
        append(line + "\n");
    }
    waitUntilRead();
    EXPECT_EQ(shown("notTraced"), "15");
    EXPECT_THAT(shown("badLines").toStdString(), HasSubstr("5, the last: "));
}

TEST_F(DevicePanelTest, CatchesUpWithALargeTraceASliceAtATimeShowingHowFar) {
    constexpr std::size_t Large = std::size_t{16} << 20;
    std::string history = startCalls();
    const std::string twoTicks = tickCalls(-1) + tickCalls(0);
    history.reserve(Large + twoTicks.size() + 200);
    while (history.size() < Large) {
        history += twoTicks;
    }
    append(history + close());

    makePanel(path);
    EXPECT_EQ(follower().bytesRead(), 0) << "read before the window was shown";
    std::size_t largest = 0;
    // Connected before the window is shown, so that the first slice is measured too. The views
    // leave out the newline, hence the 1 added for each line.
    QObject::connect(panel->findChild<QtTraceFollower*>(), &QtTraceFollower::linesRead,
                     [&](std::span<const std::string_view> lines) {
                         std::size_t bytes = 0;
                         for (const std::string_view l : lines) {
                             bytes += l.size() + 1;
                         }
                         largest = std::max(largest, bytes);
                     });
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const auto* progress = panel->findChild<QProgressBar*>("progress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisibleTo(panel.get()));
    // Fewer bytes read than written shows that the window came up while the reading was under way.
    EXPECT_LT(follower().bytesRead(), written);
    // Appended while it catches up: read too, after the rest.
    append(open(0, 9));

    std::vector<int> seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Sampled while qWaitFor runs the event loop. The values may not fall back, and at
            // least three samples are asked for, so that a bar that is hardly ever seen fails.
            if (progress->isVisibleTo(panel.get())) {
                seen.push_back(progress->value());
            }
            return follower().bytesRead() >= written;
        },
        60000));
    waitUntilRead();
    EXPECT_FALSE(progress->isVisibleTo(panel.get()));
    // The history ends with a close, and the opening was appended after it, so "open" shows that
    // the late line was read, and read last.
    EXPECT_EQ(shown("deviceState"), "open");
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllDark));
    EXPECT_EQ(shown("badLines"), "0");
    EXPECT_LE(largest, std::size_t{2} << 20) << "lines handed on in a slice";
    ASSERT_GE(seen.size(), 3U);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), seen.back());
}

// Drawn every so often while it is caught up with, a long trace is drawn
// whole once read, whether it ends on a slice's bound or within one.
TEST_F(DevicePanelTest, DrawsALongTraceWholeOnceReadWhereverItEnds) {
    constexpr std::size_t Slice = std::size_t{1} << 20;
    for (const std::size_t size : {2 * Slice, 2 * Slice + 1000}) {
        SCOPED_TRACE(size);
        path = dir.filePath(QString::number(size) + ".jsonl");
        written = 0;
        const std::string lit = tickCalls(-1);
        const std::string twoTicks = tickCalls(0) + lit;
        std::string history = startCalls();
        // Room is kept for the last tick and the close: two more ticks go in only while both still
        // fit behind them, so the padding below does not come out negative.
        while (history.size() + twoTicks.size() + lit.size() + close().size() < size) {
            history += twoTicks;
        }
        // The last line padded to the size, as JSON may be.
        history += lit;
        const std::string last = close();
        // The spaces go behind the opening brace, where JSON allows them. The line is 1 + padding
        // + last.size() - 1 bytes long: with 150 bytes left and a close of 90, the padding is 60
        // and the line fills the 150 exactly.
        history += '{' + std::string(size - history.size() - last.size(), ' ') + last.substr(1);
        ASSERT_EQ(history.size(), size);
        append(history);

        showPanel();
        waitUntilRead();
        EXPECT_EQ(shown("deviceState"), "closed");
        EXPECT_EQ(shown("lastCall"), "CloseJovDevice → 0 ok");
        EXPECT_EQ(shown("badLines"), "0");
        // A close does not clear the data bits: the LEDs stay as the last tick left them.
        EXPECT_THAT(drawnLeds(), ElementsAreArray(AllLit));
        EXPECT_FALSE(panel->findChild<QWidget*>("progress")->isVisibleTo(panel.get()));
    }
}

// A tick repaints what it changed and nothing else: after each step the
// window shows what it would show drawn whole, whatever the step changed.
TEST_F(DevicePanelTest, ShowsAfterEachStepWhatItWouldDrawWhole) {
    const std::vector<std::pair<const char*, std::string>> steps{
        {"the start", startCalls()},
        {"a tick", tickCalls(-1, 10)},
        {"a tick back", tickCalls(0, 20)},
        {"a new sink level", sink(0, 4, 3)},
        {"a line in the middle of a port", data(0, 5, -1)},
        {"a level taken away by a failed call and one lamp lit",
         sink(0, 6, 16, 6) + data(0, 6, -1)},
        {"a torn line", data(0, 7, -1).substr(0, 20)},
        {"the rest of it and a tick", data(0, 7, -1).substr(20) + tickCalls(-1, 30)},
        {"the close", close()},
    };
    showPanel();
    for (const auto& [what, calls] : steps) {
        SCOPED_TRACE(what);
        append(calls);
        waitUntilRead();
        // grabWindow takes what the window holds now, put together from partial repaints, while
        // grab below has the panel draw itself anew. Both are brought to one format, so that only
        // pixels are compared.
        const QImage shown = panel->screen()
                                 ->grabWindow(panel->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage whole = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_TRUE(shown == whole) << "the window shows what was not drawn again";
        // Under each lamp, its line's name and sink level.
        for (const PortCard* card : panel->findChildren<PortCard*>()) {
            for (int bit = 0; bit < PortCard::Bits; ++bit) {
                const QRect lamp = card->lampRect(bit);
                if (lamp.isNull() || !card->isVisible()) {
                    continue;
                }
                // The strip from just below the lamp to the card's lower edge. QRect::bottom() is
                // the last row inside, so with a card 100 high and a lamp ending at row 59 the
                // strip starts at 60 and has 100 - 59 - 1 = 40 rows.
                const QRect under(card->mapTo(panel.get(), lamp.bottomLeft() + QPoint(0, 1)),
                                  QSize(lamp.width(), card->height() - lamp.bottom() - 1));
                // Two equal images could both lack the text, so dark pixels are counted as well:
                // more than 20 with a grey value under 128 stand for writing.
                int inked = 0;
                for (int y = under.top(); y <= under.bottom(); ++y) {
                    for (int x = under.left(); x <= under.right(); ++x) {
                        inked += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
                    }
                }
                EXPECT_GT(inked, 20) << "nothing written under " << card->port() << "." << bit;
            }
        }
    }
}

// What a screen reader is given of the LEDs: all 64 lines, each a read-only
// check box named by its line, shown once the trace touches it, checked
// while lit, described by its sink level, placed where its lamp is drawn.
// (That it is told of each change is seen through the real bus, in tests/a11y.)
TEST_F(DevicePanelTest, GivesAScreenReaderEachLedAsItIsDrawn) {
    showPanel();
    append(startCalls() + tickCalls(-1));
    waitUntilRead();
    const QImage image = panel->grab().toImage();
    const std::vector<std::string> lit{"0.4", "0.5", "0.6", "0.7", "1.1", "1.3"};
    int shownLeds = 0;
    for (int port = 0; port < 8; ++port) {
        for (int bit = 0; bit < 8; ++bit) {
            const std::string line = std::to_string(port) + "." + std::to_string(bit);
            SCOPED_TRACE(line);
            QAccessibleInterface* led = accessibleLed(line);
            ASSERT_NE(led, nullptr);
            EXPECT_EQ(led->text(QAccessible::Name).toStdString(), "LED " + line);
            EXPECT_EQ(led->role(), QAccessible::CheckBox);
            EXPECT_TRUE(led->state().readOnly && led->state().checkable);
            EXPECT_EQ(led->parent()->indexOfChild(led), bit);
            const bool isLit = std::find(lit.begin(), lit.end(), line) != lit.end();
            EXPECT_EQ(led->state().checked, isLit);
            // An LED not yet touched still answers with its name and role, but gives no place on
            // the screen.
            if (led->state().invisible) {
                EXPECT_TRUE(led->rect().isEmpty());
                continue;
            }
            ++shownLeds;
            const QRect rect = led->rect();
            ASSERT_FALSE(rect.isEmpty());
            // rect() is in screen coordinates, which childAt takes as they are; for the image they
            // are mapped into the panel. The pixel in the middle ties what the screen reader is
            // told to what is drawn.
            EXPECT_EQ(led->parent()->childAt(rect.center().x(), rect.center().y()), led);
            const QRgb middle = image.pixel(panel->mapFromGlobal(rect.center()));
            EXPECT_EQ(middle, (isLit ? Lamp::LitColour : Lamp::DarkColour).rgb());
        }
    }
    EXPECT_EQ(shownLeds, 7); // the six written and 6.5, which has a sink level only

    // 6.5 was already described as sink 15, so a description made once and kept would fail here.
    append(sink(6, 5, 4));
    waitUntilRead();
    EXPECT_EQ(shownSink("6.5"), "sink 4");
}

// The texts that change every tick are drawn from layouts kept for them: as a
// plain label draws the same text, whether laid out afresh or kept.
TEST_F(DevicePanelTest, DrawsTheTextsOfEveryTickAsAPlainLabelDoes) {
    showPanel();
    append(startCalls());
    for (int tick = 0; tick < 6; ++tick) {
        constexpr std::int64_t Ms = 1'000'000;
        // The times are 1000, 1201, 1402, 1600, 1801 and 2002 ms, so the periods run 201, 201,
        // 198, 201 and 201: the readout has to draw a text that stays, one that changes and one
        // that comes back.
        append(tickCalls(tick % 2 == 0 ? -1 : 0, (1000 + 200 * tick + tick % 3) * Ms));
        waitUntilRead();
        for (const char* name : {"lastCall", "togglePeriod"}) {
            auto* shownLabel = panel->findChild<TextReadout*>(name);
            // The comparison label gets the readout's text, font, palette and size, so a
            // difference in the pixels comes from the way the text is drawn.
            QLabel plain(shownLabel->text());
            plain.setTextFormat(Qt::PlainText);
            plain.setFont(shownLabel->font());
            plain.setPalette(shownLabel->palette());
            plain.setFixedSize(shownLabel->size());
            plain.setAttribute(Qt::WA_DontShowOnScreen);
            plain.show();
            const auto image = [](QWidget* w) {
                return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            };
            EXPECT_EQ(image(shownLabel), image(&plain))
                << name << " showing " << shownLabel->text().toStdString();
        }
    }
    EXPECT_EQ(shown("togglePeriod"), "201.0 ms");
}

// However a call is written, as long as it is well-formed JSON it is the same
// call: with spaces, escapes, numbers with a fraction or an exponent, members
// the panel does not read, the largest times.
TEST_F(DevicePanelTest, ReadsACallInAnyWellFormedJson) {
    // Each line lights another of the six data lines, so a form that is not understood leaves its
    // own LED dark: spaces at 0.4, an escaped D at 0.6, fractions and an exponent at 1.1, a nested
    // member at 1.3, a large time at 0.7, and a leading tab, a trailing space and a result of -0
    // at 0.5.
    const std::vector<std::string> lines{
        R"({ "t_ns" : 5 , "call" : "SetDataBit" , "port" : 0 , "bit" : 4 , "value" : -1 , "result" : 0 })",
        R"({"t_ns":5,"call":"Set\u0044ataBit","port":0,"bit":6,"value":-1,"result":0})",
        R"({"t_ns":5.0,"call":"SetDataBit","port":1e0,"bit":1,"value":-1.0,"result":0})",
        R"({"t_ns":5,"call":"SetDataBit","extra":{"a":[1,2.5,"x"]},"port":1,"bit":3,"value":-1,"result":0})",
        R"({"t_ns":1000000000000000000,"call":"SetDataBit","note":"é","port":0,"bit":7,"value":-1,"result":0})",
        "\t"
        R"({"t_ns":5,"call":"SetDataBit","port":0,"bit":5,"value":-1,"result":-0})"
        " ",
    };
    std::string trace = startCalls();
    for (const std::string& line : lines) {
        trace += line + "\n";
    }
    showPanel();
    append(trace);
    waitUntilRead();
    EXPECT_EQ(shown("badLines"), "0");
    EXPECT_THAT(drawnLeds(), ElementsAreArray(AllLit));
}

} // namespace

// What a view learns when it shows an output line of the model again: both
// panels redraw, move and tell a screen reader by it.

#include "panel/ShownLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using panel::DeviceModel;
using panel::ShownLine;

namespace {

DeviceModel::OutputLine modelLine(bool touched, bool data, std::optional<int> level) {
    DeviceModel::OutputLine line;
    line.touched = touched;
    line.data = data;
    line.sinkLevel = level;
    return line;
}

TEST(ShownLineTest, SaysWhatChangedOfEachLineShownInTurn) {
    struct Step {
        DeviceModel::OutputLine line;
        bool shown;
        bool lit;
        bool sink;
    };
    // One line through a trace's life, then a restart that forgets it.
    const std::vector<Step> steps{
        {modelLine(false, false, std::nullopt), false, false, false},
        {modelLine(true, false, 15), true, false, true},
        {modelLine(true, true, 15), false, true, false},
        {modelLine(true, true, 15), false, false, false},
        {modelLine(true, false, 0), false, true, true},
        {modelLine(true, false, 3), false, false, true},
        {modelLine(false, false, std::nullopt), true, false, true},
        {modelLine(true, true, std::nullopt), true, true, false},
    };
    ShownLine shown;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        const Step& step = steps[k];
        const ShownLine::Change change = shown.show(step.line);
        EXPECT_EQ(change.shown, step.shown);
        EXPECT_EQ(change.lit, step.lit);
        EXPECT_EQ(change.sink, step.sink);
        EXPECT_EQ(change.any(), step.shown || step.lit || step.sink);
        EXPECT_EQ(shown.touched, step.line.touched);
        EXPECT_EQ(shown.lit, step.line.data);
        EXPECT_EQ(shown.level, step.line.sinkLevel.value_or(-1));
    }
}

TEST(ShownLineTest, WordsTheSinkLevelOrItsAbsence) {
    EXPECT_EQ(panel::sinkText(0), "sink 0");
    EXPECT_EQ(panel::sinkText(15), "sink 15");
    EXPECT_EQ(panel::sinkText(-1), "no sink");
}

} // namespace

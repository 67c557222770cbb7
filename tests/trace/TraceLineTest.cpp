// A trace line read as the panel takes it: a call with its arguments, lost
// lines, or neither; and the call as the panel describes it.

#include "trace/TraceLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using device::Entry;
using trace::LostLines;
using trace::TraceCall;
using trace::TraceLine;

namespace {

// Each line goes through readLine and the result is compared twice: as a whole TraceCall, and as
// the text describe() makes of it. The cases also cover a SetDataBit line without a ref, keys in
// another order, and results -1 and 8, which are described by the bare number with no words after
// it.
TEST(TraceLineTest, ReadsEachCallWithTheArgumentsItTakes) {
    // One trace line, the call it must give and the description of that call.
    struct Case {
        std::string line;
        TraceCall call;
        std::string described;
    };
    // The initialisers run time, entry, port, bit, level, value, result, and empty braces mark an
    // argument the line does not give. SetISink with port 6, bit 5, level 15 leaves the value
    // empty; SetDataBit leaves the level empty instead. Port 255 and value -32768 are still taken,
    // where 256 and 32768 are refused further down.
    const std::vector<Case> cases{
        {R"({"t_ns":1,"call":"InitJovLibraries","result":0})",
         {1, Entry::InitJovLibraries, {}, {}, {}, {}, 0},
         "InitJovLibraries → 0 ok"},
        {R"({"t_ns":2,"call":"OpenFirstJovDevice","ref":"0x7ffc5a10","ref_zero":true,"result":2})",
         {2, Entry::OpenFirstJovDevice, {}, {}, {}, {}, 2},
         "OpenFirstJovDevice → 2 no device attached"},
        {R"({"t_ns":3,"call":"SetISink","ref":"0x1","ref_zero":false,"port":6,"bit":5,"level":15,"result":0})",
         {3, Entry::SetISink, 6, 5, 15, {}, 0},
         "SetISink 6.5 level 15 → 0 ok"},
        {R"({"t_ns":4,"call":"SetDataBit","ref":"0x1","ref_zero":false,"port":0,"bit":5,"value":-1,"result":0})",
         {4, Entry::SetDataBit, 0, 5, {}, -1, 0},
         "SetDataBit 0.5 value -1 → 0 ok"},
        {R"({"t_ns":5,"call":"SetDataBit","port":255,"bit":255,"value":-32768,"result":4})",
         {5, Entry::SetDataBit, 255, 255, {}, -32768, 4},
         "SetDataBit 255.255 value -32768 → 4 bad port"},
        {R"({"t_ns":6,"call":"CloseJovDevice","ref":"0x0","ref_zero":false,"result":7})",
         {6, Entry::CloseJovDevice, {}, {}, {}, {}, 7},
         "CloseJovDevice → 7 null reference"},
        {R"({"result":-1,"call":"CloseJovDevice","t_ns":7})",
         {7, Entry::CloseJovDevice, {}, {}, {}, {}, -1},
         "CloseJovDevice → -1"},
        {R"({"t_ns":8,"call":"InitJovLibraries","result":8})",
         {8, Entry::InitJovLibraries, {}, {}, {}, {}, 8},
         "InitJovLibraries → 8"},
    };
    for (const Case& c : cases) {
        const TraceLine read = trace::readLine(c.line);
        // Fatal, because std::get throws when the variant holds another alternative.
        ASSERT_TRUE(std::holds_alternative<TraceCall>(read)) << c.line;
        EXPECT_EQ(std::get<TraceCall>(read), c.call) << c.line;
        EXPECT_EQ(std::get<TraceCall>(read).describe(), c.described) << c.line;
    }
}

TEST(TraceLineTest, ReadsTheCountOfLostLines) {
    // The time is beyond 32 bits, so a reader that narrowed it could lose the line.
    const TraceLine read = trace::readLine(R"({"t_ns":5000000000,"lost_lines":12})");
    ASSERT_TRUE(std::holds_alternative<LostLines>(read));
    EXPECT_EQ(std::get<LostLines>(read).count, 12);
}

TEST(TraceLineTest, TakesNeitherACallNorLostLinesFromALineThatIsNeither) {
    // Nearly every line is close to a good one and fails for one reason: a name unknown or in the
    // wrong case, an argument missing or replaced by another call's, a number out of range, or no
    // time or result. The value 32768 and the result 2147483648 are each one past the signed
    // 16-bit and 32-bit maximum. A null call beside lost_lines is refused too: the call key alone
    // keeps the line from counting as lost lines.
    for (const std::string line : {
             R"(not JSON)",
             R"({"t_ns":1,"call":"Blink","result":0})",
             R"({"t_ns":1,"call":"setdatabit","port":0,"bit":5,"value":0,"result":0})",
             R"({"t_ns":1,"call":"SetDataBit","port":0,"value":0,"result":0})",
             R"({"t_ns":1,"call":"SetDataBit","port":0,"bit":5,"level":0,"result":0})",
             R"({"t_ns":1,"call":"SetDataBit","port":0,"bit":5,"value":32768,"result":0})",
             R"({"t_ns":1,"call":"SetISink","port":256,"bit":5,"level":15,"result":0})",
             R"({"t_ns":1,"call":"SetISink","port":0,"bit":5,"level":-1,"result":0})",
             R"({"t_ns":-1,"call":"InitJovLibraries","result":0})",
             R"({"t_ns":1,"call":"InitJovLibraries","result":2147483648})",
             R"({"t_ns":1,"call":"InitJovLibraries"})",
             R"({"call":"InitJovLibraries","result":0})",
             R"({"t_ns":1,"call":null,"lost_lines":3})",
             R"({"lost_lines":3})",
             R"({"t_ns":1,"lost_lines":-3})",
         }) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(trace::readLine(line))) << line;
    }
}

// A reader of many lines reads each into the place of the one before.
TEST(TraceLineTest, ReadsALineIntoOneReadBeforeAsAfresh) {
    TraceLine read;
    // The order matters, since each line must leave no trace in the next. SetISink sets level 15
    // and the SetDataBit after it has none, so a level left over would make the two reads differ.
    // After that the kind changes from call to lost lines, to neither, and back to a call.
    for (
        const std::string line : {
            R"({"t_ns":3,"call":"SetISink","ref":"0x1","ref_zero":false,"port":6,"bit":5,"level":15,"result":0})",
            R"({"t_ns":4,"call":"SetDataBit","port":0,"bit":5,"value":-1,"result":0})",
            R"({"t_ns":5000000000,"lost_lines":12})",
            R"(not JSON)",
            R"({"result":-1,"call":"CloseJovDevice","t_ns":7})",
            R"({"t_ns":1,"call":"SetDataBit","port":0,"value":0,"result":0})",
            R"({"t_ns":5,"lost_lines":1})",
        }) {
        trace::readLine(line, read);
        // The one-argument form starts with no earlier line, so it gives the value to match.
        EXPECT_EQ(read, trace::readLine(line)) << line;
    }
}

} // namespace

// The tests' reader of the simulator's trace, on the lines the simulator
// writes and on lines it never writes.

#include "support/SimTrace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using testsupport::parseTraceLine;
using testsupport::TraceCall;

namespace {

TEST(SimTraceReaderTest, ReadsACallWithItsArgumentsInOrderAndTimesPastThirtyTwoBits) {
    // The time is the largest signed 64-bit value. A reader going through double would round it to
    // 2^63, so the exact match below shows it stays an integer.
    const TraceCall c =
        parseTraceLine(R"({"t_ns":9223372036854775807,"call":"SetISink","ref":"0x7ffc5a10",)"
                       R"("ref_zero":false,"port":6,"bit":5,"level":15,"result":0})");
    EXPECT_EQ(c.tNs, 9223372036854775807);
    EXPECT_EQ(c.call, "SetISink");
    EXPECT_EQ(c.ref, "0x7ffc5a10");
    EXPECT_FALSE(c.refZero);
    // Only port, bit and level appear: ref, ref_zero and result have fields of their own.
    EXPECT_EQ(c.signature(), "SetISink(6,5,15)");
    EXPECT_EQ(c.arg("level"), 15);
    EXPECT_EQ(c.result, 0);
    EXPECT_FALSE(c.isLostLines());

    // This is 2^32, which would come out as 0 if cut to 32 bits.
    EXPECT_EQ(parseTraceLine(R"({"t_ns":4294967296,"call":"CloseJovDevice","ref":null,)"
                             R"("result":7})")
                  .tNs,
              4294967296);
    EXPECT_EQ(parseTraceLine(R"({"t_ns":1,"call":"CloseJovDevice","ref":null,"result":7})").ref,
              "null");
}

TEST(SimTraceReaderTest, ReadsTheCountOfLostLines) {
    // The line has no call key, and the empty call that results is what isLostLines tests.
    const TraceCall c = parseTraceLine(R"({"t_ns":5000000000,"lost_lines":12})");
    EXPECT_TRUE(c.isLostLines());
    EXPECT_EQ(c.lostLines, 12);
    EXPECT_EQ(c.tNs, 5000000000);
}

TEST(SimTraceReaderTest, RefusesWhatTheSimulatorNeverWrites) {
    // "{}" and "[1]" are valid JSON and fail the checks on shape, while 1.5, "1" and true fail the
    // integer check. The two lines that run into a second object fail in the parser, whose error
    // must still arrive as std::runtime_error.
    const char* const bad[] = {
        "",
        "{}",
        "[1]",
        R"({"t_ns":1,"call":"InitJovLibraries"})",
        R"({"t_ns":1,"result":0})",
        R"({"call":"InitJovLibraries","result":0})",
        R"({"t_ns":"1","call":"InitJovLibraries","result":0})",
        R"({"t_ns":1.5,"call":"InitJovLibraries","result":0})",
        R"({"t_ns":1,"call":"SetDataBit","port":true,"result":0})",
        R"({"t_ns":1,"call":"InitJovLibraries","result":0}{"t_ns":2)",
        R"({"t_ns":1,"call":"SetDataBit","ref":"0x7ffd{"t_ns":2,"call":"CloseJovDevice"})",
        R"({"t_ns":1,"lost_lines":"3"})",
        R"({"t_ns":1,"lost_lines":3,"call":"InitJovLibraries","result":0})",
    };
    for (const char* line : bad) {
        // Printing the line tells which entry was accepted, and the loop goes on to the rest.
        EXPECT_THROW(parseTraceLine(line), std::runtime_error) << line;
    }
}

} // namespace

// device-panel's command line as both panels read it (the programs' streams
// and statuses are tested with each program).

#include "panel/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using panel::CommandLine;
using Action = panel::CommandLine::Action;

namespace {

// The help has only to begin with this text, but a wrong command line's message must end with
// exactly it, so a change to the program's usage line has to be made here too.
constexpr char Usage[] =
    "usage: device-panel [--help | --version] [--at X,Y] [--beside PID] TRACE-FILE\n";

// Each argument list must be read as one to show, with an option that is not given left as nullopt
// instead of some default value.
TEST(CommandLineTest, TakesATraceAPlaceAndAProcessToStandBeside) {
    struct Case {
        std::vector<std::string> arguments;
        std::string trace;
        std::optional<CommandLine::Place> at;
        std::optional<std::uint32_t> beside;
    };
    // Of two --at options the last wins: "1,2" then "3,4" gives 3,4. After "--" even "--help" is a
    // file's name, and so is a lone "-". 4294967295 is the largest value that 32 bits hold. Bytes
    // that are not UTF-8 must come through unchanged.
    const std::vector<Case> cases{
        {{"trace"}, "trace", std::nullopt, std::nullopt},
        {{"--at", "336,0", "trace"}, "trace", CommandLine::Place{336, 0}, std::nullopt},
        {{"trace", "--at=-1920,-8"}, "trace", CommandLine::Place{-1920, -8}, std::nullopt},
        {{"--at", "1,2", "--at", "3,4", "t"}, "t", CommandLine::Place{3, 4}, std::nullopt},
        {{"--beside", "4711", "t"}, "t", std::nullopt, 4711},
        {{"t", "--beside=1"}, "t", std::nullopt, 1},
        {{"--beside", "4294967295", "--at", "0,0", "t"}, "t", CommandLine::Place{0, 0}, 4294967295},
        {{"--", "--help"}, "--help", std::nullopt, std::nullopt},
        {{"-"}, "-", std::nullopt, std::nullopt},
        {{"\xff\xfe.jsonl"}, "\xff\xfe.jsonl", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::read(c.arguments);
        EXPECT_EQ(line.action, Action::Show) << line.said;
        EXPECT_EQ(line.trace, c.trace);
        EXPECT_EQ(line.at, c.at) << c.trace;
        EXPECT_EQ(line.beside, c.beside) << c.trace;
    }
}

// Reading stops at the first -h or -v: in "t -v --bogus" the unknown option is never reached,
// while "--bogus --help" in the next test is refused.
TEST(CommandLineTest, GivesTheHelpAndTheVersionBeforeAnythingElse) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"trace", "--help"}}) {
        const CommandLine line = CommandLine::read(arguments);
        EXPECT_EQ(line.action, Action::Help);
        EXPECT_EQ(line.status(), 0);
        // sizeof counts the terminating null as well, which the text read does not hold, hence the
        // 1 taken off.
        EXPECT_EQ(line.said.substr(0, sizeof Usage - 1), Usage);
        EXPECT_NE(line.said.find("--at X,Y"), std::string::npos);
        EXPECT_NE(line.said.find("--beside PID"), std::string::npos);
        EXPECT_NE(line.said.find("-v, --version"), std::string::npos);
        EXPECT_NE(line.said.find("Exit status: 0 when the window is closed, 2 for a wrong"),
                  std::string::npos);
    }
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--version"}, {"-v"}, {"t", "-v", "--bogus"}}) {
        const CommandLine line = CommandLine::read(arguments);
        EXPECT_EQ(line.action, Action::Version);
        EXPECT_EQ(line.status(), 0);
        // "device-panel " with its space is 13 characters; the version number after it is left
        // unchecked, so a new release does not break the test.
        EXPECT_EQ(line.said.substr(0, 13), "device-panel ");
        EXPECT_NE(line.said.find("License MIT"), std::string::npos);
        EXPECT_EQ(line.said.back(), '\n');
    }
}

TEST(CommandLineTest, NamesWhatIsWrongWithTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    const std::string badPlace = "--at takes a place X,Y in whole pixels; given: ";
    // An option without its value and an option with an empty one are told apart: "--at" at the
    // end needs a place, whereas "--at" followed by "" (below) is given a bad one.
    std::vector<Case> cases{
        {{}, "no trace file given"},
        {{"a", "b"}, "one trace file only; also given: b"},
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--help=yes"}, "unknown option --help=yes"},
        {{""}, "the trace file's name is empty"},
        {{"--", ""}, "the trace file's name is empty"},
        {{"--at"}, "--at needs a place, X,Y"},
        {{"--at=1;2", "a"}, badPlace + "1;2"},
        {{"--beside"}, "--beside needs a process id"},
    };
    // Several of these would pass a lenient number parser, which skips a leading space, takes a
    // plus sign or stops at the first odd character. The last is beyond 32 bits.
    for (const char* place :
         {"", "1", "1,", ",2", "1,2,3", "x,2", "1.5,2", "+1,2", "1, 2", " 1,2", "99999999999,0"}) {
        cases.push_back({{"--at", place, "a"}, badPlace + place});
    }
    // 0 is refused although it fits the type, and 4294967296 is one more than the largest id taken
    // above.
    for (const char* id : {"", "0", "-5", "+5", "5x", "1.5", " 5", "4294967296"}) {
        cases.push_back(
            {{"--beside", id, "a"}, std::string("--beside takes a process id; given: ") + id});
    }
    cases.push_back({{"--beside=x", "a"}, "--beside takes a process id; given: x"});
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::read(c.arguments);
        EXPECT_EQ(line.action, Action::Wrong) << c.named;
        EXPECT_EQ(line.status(), 2);
        EXPECT_EQ(line.said, "device-panel: " + c.named + "\n" + Usage);
    }
}

} // namespace

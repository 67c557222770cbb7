// The simulator's own form of a trace line is read without Qt's JSON parser;
// every line, well formed or not, must read the same both ways.

#include "trace/TraceFields.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using panel::TraceFields;

namespace {

bool readsAlike(const std::string& line) {
    const QByteArrayView view(line.data(), static_cast<qsizetype>(line.size()));
    return TraceFields::read(view) == TraceFields::readAnyForm(view);
}

// Lines near the simulator's: its own, each changed in a byte or a few, at
// random but the same every run.
TEST(TraceFieldsTest, ReadsEveryLineAsQtsJsonParserDoes) {
    const std::vector<std::string> lines{
        R"({"t_ns":1,"call":"InitJovLibraries","result":0})",
        R"({"t_ns":12,"call":"OpenFirstJovDevice","ref":"0x7ffc5a10","ref_zero":true,"result":2})",
        R"({"t_ns":123,"call":"SetISink","ref":"0x7ffc5a10","ref_zero":false,"port":6,"bit":5,"level":15,"result":0})",
        R"({"t_ns":1234567,"call":"SetDataBit","ref":"0x7ffc5a10","ref_zero":false,"port":0,"bit":5,"value":-1,"result":0})",
        R"({"t_ns":99,"call":"CloseJovDevice","ref":"0x0","ref_zero":false,"result":7})",
        R"({"t_ns":5,"lost_lines":12})",
        R"({"t_ns":999999999999999999,"call":null,"port":-0,"x":[]})",
        R"({})",
    };
    const std::string alphabet = "{}[],:\"\\ \t0123456789-+.eEtrufalsn_x\xc3\xa9\x7f";
    std::mt19937 random(20261222);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (const std::string& line : lines) {
        EXPECT_TRUE(readsAlike(line)) << line;
    }
    for (int n = 0; n < 20000; ++n) {
        std::string line = lines[pick(lines.size())];
        for (std::size_t edits = 1 + pick(3); edits > 0; --edits) {
            const std::size_t at = pick(line.size() + 1);
            const char c = alphabet[pick(alphabet.size())];
            switch (pick(3)) {
            case 0:
                line.erase(at, 1);
                break;
            case 1:
                line.insert(at, 1, c);
                break;
            default:
                if (at < line.size()) {
                    line[at] = c;
                }
                break;
            }
        }
        ASSERT_TRUE(readsAlike(line)) << line;
    }
}

} // namespace

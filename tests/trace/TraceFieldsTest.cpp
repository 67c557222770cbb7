// The trace reader, checked against a document that nlohmann/json builds of
// the line: the one pass for the simulator's own form and the reading of the
// members from nlohmann/json's events must take from every line, well formed
// or not, what the document holds.

#include "trace/TraceFields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using trace::TraceFields;
using Key = TraceFields::Key;

namespace {

// The keys as the trace spells them, written here again on purpose.
const std::vector<std::pair<Key, std::string>> KeyNames{
    {Key::TNs, "t_ns"},
    {Key::Port, "port"},
    {Key::Bit, "bit"},
    {Key::Level, "level"},
    {Key::Value, "value"},
    {Key::Result, "result"},
    {Key::LostLines, "lost_lines"},
};
const std::vector<std::pair<device::Entry, std::string>> CallNames{
    {device::Entry::InitJovLibraries, "InitJovLibraries"},
    {device::Entry::OpenFirstJovDevice, "OpenFirstJovDevice"},
    {device::Entry::SetISink, "SetISink"},
    {device::Entry::SetDataBit, "SetDataBit"},
    {device::Entry::CloseJovDevice, "CloseJovDevice"},
};

// A whole number within int64's range, as nlohmann/json holds it.
std::optional<std::int64_t> whole(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        return n <= std::numeric_limits<std::int64_t>::max()
                   ? std::optional(static_cast<std::int64_t>(n))
                   : std::nullopt;
    }
    if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<TraceFields> oracle(const std::string& line) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!json.is_object()) {
        return std::nullopt;
    }
    TraceFields fields;
    for (const auto& [key, name] : KeyNames) {
        if (const auto it = json.find(name); it != json.end()) {
            fields.set(key, whole(*it));
        }
    }
    if (const auto it = json.find("call"); it != json.end()) {
        fields.setCall(std::nullopt);
        for (const auto& [entry, name] : CallNames) {
            if (it->is_string() && it->get<std::string>() == name) {
                fields.setCall(entry);
            }
        }
    }
    return fields;
}

// Both ways: with the simulator's own form read first, and without.
::testing::AssertionResult readsAsTheOracle(const std::string& line) {
    const auto expected = oracle(line);
    if (TraceFields::read(line) != expected) {
        return ::testing::AssertionFailure() << "read otherwise than nlohmann/json reads it";
    }
    if (TraceFields::readAnyForm(line) != expected) {
        return ::testing::AssertionFailure() << "read in any form otherwise than nlohmann/json";
    }
    return ::testing::AssertionSuccess();
}

// The simulator's own lines, and lines in other forms: with space, escapes,
// nested values, numbers with fractions and exponents, and keys given twice.
const std::vector<std::string> Lines{
    R"({"t_ns":1,"call":"InitJovLibraries","result":0})",
    R"({"t_ns":12,"call":"OpenFirstJovDevice","ref":"0x7ffc5a10","ref_zero":true,"result":2})",
    R"({"t_ns":123,"call":"SetISink","ref":"0x7ffc5a10","ref_zero":false,"port":6,"bit":5,"level":15,"result":0})",
    R"({"t_ns":1234567,"call":"SetDataBit","ref":"0x7ffc5a10","ref_zero":false,"port":0,"bit":5,"value":-1,"result":0})",
    R"({"t_ns":99,"call":"CloseJovDevice","ref":"0x0","ref_zero":false,"result":7})",
    R"({"t_ns":5,"lost_lines":12})",
    R"({"t_ns":999999999999999999,"call":null,"port":-0,"x":[]})",
    R"({})",
    " { \"t_ns\" : 1 ,\t\"call\" : \"Set\\u0044ataBit\", \"port\":0,\"bit\":5,\"value\":-1.0e0,\r\n"
    "\"result\":0 } ",
    R"({"a":[1,{"b":[true,false,null,"x\"y\\\/\b\f\n\r\t"]},-2.5e-3],"t_ns":7,"lost_lines":1E+1})",
    R"({"call":"\ud83d\ude00","port":1,"port":2,"bit":3,"bit":"3","call":"SetISink"})",
    R"({"call":"CloseJovDevice","t_ns":9,"result":0,"call":1})",
    "{\"t_ns\":1e-400,\"result\":9223372036854775807,\"port\":9223372036854775808,\"ref\":"
    "\"\xc3\xa9\"}",
};

// Each line as it stands, then changed in a byte or a few, at random but the
// same every run.
TEST(TraceFieldsTest, ReadsEveryLineAsAnIndependentJsonParserDoes) {
    const std::string alphabet = "{}[],:\"\\ \t0123456789-+.eEtrufalsn_xdDu"
                                 "\xc3\xa9\x7f\xed\xa0\xf4\x90\x80\xc0";
    std::mt19937 random(20261222);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (const std::string& line : Lines) {
        EXPECT_TRUE(readsAsTheOracle(line)) << line;
    }
    for (int n = 0; n < 50000; ++n) {
        std::string line = Lines[pick(Lines.size())];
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
        ASSERT_TRUE(readsAsTheOracle(line)) << line;
    }
}

// The simulator's string read a word at a time: of every length, with a byte
// that ends it early, escapes or is not plain at every place, and with the
// line cut anywhere after it, the same as the oracle reads it.
TEST(TraceFieldsTest, ReadsTheRefOfEveryLengthWithAnyByteAnywhereAsTheOracle) {
    const std::string head = R"({"t_ns":12,"call":"OpenFirstJovDevice","ref":")";
    const std::string tail = R"(","ref_zero":true,"result":2})";
    for (std::size_t length = 0; length <= 24; ++length) {
        const std::string ref(length, 'a');
        for (std::size_t at = 0; at < length; ++at) {
            for (const char c : {'"', '\\', '\x1f', '\x7f', '\x80', '\xff', ' ', '~'}) {
                std::string changed = ref;
                changed[at] = c;
                const std::string line = head + changed + tail;
                EXPECT_TRUE(readsAsTheOracle(line)) << line;
            }
        }
        for (std::size_t cut = 0; cut <= tail.size(); ++cut) {
            const std::string line = head + ref + tail.substr(0, cut);
            EXPECT_TRUE(readsAsTheOracle(line)) << line;
        }
    }
}

// What the reader makes of the forms JSON leaves room for, each also
// checked against the oracle.
TEST(TraceFieldsTest, ReadsNumbersAsADoubleDoesAndKeepsTheLastOfAKeyGivenTwice) {
    struct Case {
        std::string line;
        std::optional<std::int64_t> port; // nothing: no whole number
    };
    const std::vector<Case> cases{
        {R"({"port":-0})", 0},
        {R"({"port":1.0})", 1},
        {R"({"port":1e2})", 100},
        {R"({"port":15E-1})", std::nullopt},
        {R"({"port":1e-400})", 0}, // too small for a double, which reads it as 0
        {R"({"port":-9223372036854775808})", std::numeric_limits<std::int64_t>::min()},
        {R"({"port":9223372036854775807})", std::numeric_limits<std::int64_t>::max()},
        {R"({"port":9223372036854775808})", std::nullopt},
        {R"({"port":"1"})", std::nullopt},
        {R"({"port":1,"port":2})", 2},
        {R"({"port":1,"port":"x"})", std::nullopt},
        {R"({"p\u006frt":3})", 3},
    };
    for (const Case& c : cases) {
        const auto fields = TraceFields::read(c.line);
        ASSERT_TRUE(fields) << c.line;
        EXPECT_EQ((*fields)[Key::Port], c.port) << c.line;
        EXPECT_TRUE(readsAsTheOracle(c.line)) << c.line;
    }
}

TEST(TraceFieldsTest, RefusesWhatStrictJsonRefuses) {
    for (const std::string line : {
             R"({"port":1.})",
             R"({"port":.5})",
             R"({"port":01})",
             R"({"port":+1})",
             R"({"port":1e400})",
             R"({"port":1,})",
             R"({"port" 1})",
             R"({port:1})",
             R"({"call":"A\ud800"})",
             R"({"call":"A\udc00"})",
             R"({"call":"\x41"})",
             "{\"call\":\"\xc0\x80\"}",
             "{\"call\":\"\xed\xa0\x80\"}",
             "{\"call\":\"\xf4\x90\x80\x80\"}",
             "{\"call\":\"a\tb\"}",
             R"({"a":[1,]})",
             R"({"a":[1}})",
             R"({"a":tru})",
             R"({} {})",
             R"([])",
             R"("x")",
             "",
         }) {
        EXPECT_FALSE(TraceFields::read(line)) << line;
        EXPECT_TRUE(readsAsTheOracle(line)) << line;
    }
}

TEST(TraceFieldsTest, PassesOverNestingOfAnyDepth) {
    constexpr std::size_t Depth = 100000;
    const std::string nested = std::string(Depth, '[') + std::string(Depth, ']');
    const auto fields = TraceFields::read(R"({"x":)" + nested + R"(,"port":4})");
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)[Key::Port], 4);
    EXPECT_FALSE(TraceFields::read(R"({"x":)" + nested + "]}"));
}

} // namespace

/*
 * Gives a test its own trace file and turns the JSON lines in it into TraceCall records.
 * Constructing a SimTrace picks the path and puts it in the environment, so this must come before
 * the simulator's first call. calls() and signatures() read the file afresh each time through
 * readTrace and parseTraceLine, so they show what has been written by then. A malformed line
 * throws rather than being skipped.
 */
#include "support/SimTrace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

namespace {

using Json = nlohmann::ordered_json; // keeps the arguments in the order written

[[noreturn]] void fail(const std::string& what, const std::string& line) {
    throw std::runtime_error("bad trace line (" + what + "): " + line);
}

std::int64_t integer(const Json& value, const std::string& key, const std::string& line) {
    // Refuses 1.5, "1" and true, which get could otherwise convert or report with a different
    // exception type.
    if (!value.is_number_integer()) {
        fail(key + " is not a whole number", line);
    }
    return value.get<std::int64_t>();
}

std::string text(const Json& value, const std::string& key, const std::string& line) {
    if (!value.is_string()) {
        fail(key + " is not a string", line);
    }
    return value.get<std::string>();
}

} // namespace

std::int64_t TraceCall::arg(const std::string& name) const {
    for (const auto& [key, value] : args) {
        if (key == name) {
            return value;
        }
    }
    // Throws rather than returning a default, so a misspelt name cannot pass for a real value.
    throw std::runtime_error(call + " has no argument " + name);
}

// Time, reference and result are left out, so equal calls compare equal across runs.
std::string TraceCall::signature() const {
    std::string s = call + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            s += ',';
        }
        s += std::to_string(args[i].second);
    }
    return s + ")";
}

TraceCall parseTraceLine(const std::string& line) {
    Json object;
    try {
        object = Json::parse(line);
    } catch (const Json::parse_error& e) {
        // The library's parse_error is not a std::runtime_error, so it is turned into one here.
        fail(e.what(), line);
    }
    if (!object.is_object() || !object.contains("t_ns")) {
        fail("not an object with t_ns", line);
    }
    TraceCall call;
    call.tNs = integer(object["t_ns"], "t_ns", line);
    if (object.contains("lost_lines")) {
        // Exactly t_ns and lost_lines may be present; a call mixed into the line would otherwise
        // be dropped unnoticed.
        if (object.size() != 2) {
            fail("a lost-lines count with other keys", line);
        }
        call.lostLines = integer(object["lost_lines"], "lost_lines", line);
        return call;
    }
    if (!object.contains("call") || !object.contains("result")) {
        fail("no call or result", line);
    }
    for (const auto& [key, value] : object.items()) {
        if (key == "t_ns") {
            continue;
        } else if (key == "call") {
            call.call = text(value, key, line);
        } else if (key == "ref") {
            // A null reference becomes the text "null", which keeps it apart from the empty string
            // of a line without ref.
            call.ref = value.is_null() ? "null" : text(value, key, line);
        } else if (key == "ref_zero") {
            if (!value.is_boolean()) {
                fail("ref_zero is not a boolean", line);
            }
            call.refZero = value.get<bool>();
        } else if (key == "result") {
            call.result = integer(value, key, line);
        } else {
            // Any key not named above is an argument, so port 6, bit 5, level 15 become (6,5,15).
            // A new trace field that is no argument needs its own branch, or it would enter the
            // signature.
            call.args.emplace_back(key, integer(value, key, line));
        }
    }
    // An empty call marks a lost-lines record, so a real call must have a name.
    if (call.call.empty()) {
        fail("an empty call", line);
    }
    return call;
}

std::vector<TraceCall> readTrace(const std::filesystem::path& path) {
    std::vector<TraceCall> lines;
    // A file that cannot be opened yields no lines and no error. A blank line does throw, as it is
    // not JSON.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(parseTraceLine(line));
    }
    return lines;
}

SimTrace::SimTrace() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "trace";
    // Parameterised tests have '/' in their names, which would read as folders: "A/B.C/0" becomes
    // "A_B.C_0".
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
#if defined(_WIN32)
    const int pid = _getpid();
#else
    const int pid = static_cast<int>(getpid());
#endif
    // The process id keeps test processes running side by side apart.
    path_ = std::filesystem::temp_directory_path() /
            ("ledblinker-" + name + "-" + std::to_string(pid) + ".trace");
    // Clears a leftover of the same name, so old lines are not read as this test's.
    std::filesystem::remove(path_);
    setEnvironment("RAKJOV_SIM_TRACE", path_.string().c_str());
}

SimTrace::~SimTrace() {
    std::error_code ignored;
    // The error_code form does not throw on failure; an exception leaving a destructor would end
    // the program.
    std::filesystem::remove(path_, ignored);
}

std::vector<TraceCall> SimTrace::calls() const {
    std::vector<TraceCall> calls = readTrace(path_);
    std::erase_if(calls, [](const TraceCall& c) { return c.isLostLines(); });
    return calls;
}

std::vector<std::string> SimTrace::signatures() const {
    std::vector<std::string> out;
    for (const TraceCall& call : calls()) {
        out.push_back(call.signature());
    }
    return out;
}

void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

std::string traceAddress(const void* address) {
    // Room for "0x", 16 hex digits and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

} // namespace testsupport

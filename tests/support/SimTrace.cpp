#include "support/SimTrace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

namespace {

// A reader for the flat objects the simulator writes: string, number, boolean
// and null values, no nesting.
class FlatJson {
public:
    explicit FlatJson(const std::string& text) : text_(text) {}

    template <typename OnField> void parse(OnField onField) {
        expect('{');
        if (peek() == '}') {
            ++at_;
        } else {
            for (;;) {
                const std::string key = string();
                expect(':');
                onField(key, value());
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                break;
            }
        }
        if (at_ != text_.size()) {
            fail("text after the object");
        }
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void expect(char c) {
        if (peek() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++at_;
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("bad trace line (" + what + " at " + std::to_string(at_) +
                                 "): " + text_);
    }
    std::string string() {
        expect('"');
        const auto end = text_.find('"', at_);
        if (end == std::string::npos) {
            fail("unterminated string");
        }
        std::string s = text_.substr(at_, end - at_);
        at_ = end + 1;
        return s;
    }
    // Strings keep their quotes so that callers can tell them from numbers.
    std::string value() {
        if (peek() == '"') {
            std::string quoted(1, '"');
            quoted += string();
            quoted += '"';
            return quoted;
        }
        const auto end = text_.find_first_of(",}", at_);
        if (end == std::string::npos || end == at_) {
            fail("missing value");
        }
        std::string v = text_.substr(at_, end - at_);
        at_ = end;
        return v;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

long number(const std::string& key, const std::string& text) {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size()) {
        throw std::runtime_error("bad number for " + key + ": " + text);
    }
    return static_cast<long>(value);
}

std::string unquoted(const std::string& value) {
    if (value.size() < 2 || value.front() != '"') {
        throw std::runtime_error("expected a string: " + value);
    }
    return value.substr(1, value.size() - 2);
}

} // namespace

long TraceCall::arg(const std::string& name) const {
    for (const auto& [key, value] : args) {
        if (key == name) {
            return value;
        }
    }
    throw std::runtime_error(call + " has no argument " + name);
}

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
    TraceCall call;
    bool hasTime = false;
    bool hasResult = false;
    FlatJson(line).parse([&](const std::string& key, const std::string& value) {
        if (key == "t_ns") {
            call.tNs = number(key, value);
            hasTime = true;
        } else if (key == "call") {
            call.call = unquoted(value);
        } else if (key == "ref") {
            call.ref = value == "null" ? "null" : unquoted(value);
        } else if (key == "ref_zero") {
            call.refZero = value == "true";
        } else if (key == "result") {
            call.result = number(key, value);
            hasResult = true;
        } else {
            call.args.emplace_back(key, number(key, value));
        }
    });
    if (!hasTime || !hasResult || call.call.empty()) {
        throw std::runtime_error("trace line lacks t_ns, call or result: " + line);
    }
    return call;
}

SimTrace::SimTrace() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "trace";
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
    path_ = std::filesystem::temp_directory_path() /
            ("ledblinker-" + name + "-" + std::to_string(pid) + ".trace");
    std::filesystem::remove(path_);
    setEnvironment("RAKJOV_SIM_TRACE", path_.string().c_str());
}

SimTrace::~SimTrace() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::vector<TraceCall> SimTrace::calls() const {
    std::vector<TraceCall> calls;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        calls.push_back(parseTraceLine(line));
    }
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
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

} // namespace testsupport

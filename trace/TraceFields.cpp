#include "trace/TraceFields.h"

#include "trace/JsonLine.h"
#include "trace/TraceFormat.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace trace {

namespace {

using Key = TraceFields::Key;

// The fixed parts of the simulator's lines as arrays made when compiled, so
// that comparing a line with one takes a few loads, not a call of memcmp.
template <std::size_t N>
constexpr std::array<char, N> fixedPart(std::string_view before, std::string_view text,
                                        std::string_view after) {
    std::array<char, N> part{};
    std::size_t n = 0;
    for (const std::string_view s : {before, text, after}) {
        for (const char c : s) {
            part[n++] = c;
        }
    }
    return part;
}
// Whether a and b begin with the same N bytes, compared a word at a time;
// with b and N known when compiled, a few loads and comparisons.
template <typename Word> Word wordAt(const char* p) {
    Word w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}
template <std::size_t N> bool same(const char* a, const char* b) {
    using Word = std::conditional_t<N >= 8, std::uint64_t, std::uint32_t>;
    constexpr std::size_t W = sizeof(Word);
    if constexpr (N < W) {
        for (std::size_t k = 0; k < N; ++k) {
            if (a[k] != b[k]) {
                return false;
            }
        }
        return true;
    } else {
        // The last word overlaps the one before it when N is not a multiple.
        for (std::size_t k = 0; k + W < N; k += W) {
            if (wordAt<Word>(a + k) != wordAt<Word>(b + k)) {
                return false;
            }
        }
        return wordAt<Word>(a + N - W) == wordAt<Word>(b + N - W);
    }
}

// The characters of a plain string: printable ASCII, but for the quote and
// the backslash.
constexpr auto PlainChars = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = ' '; c <= '~'; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

// "name": as a member begins.
template <const std::string_view& Name>
constexpr auto MemberStart = fixedPart<Name.size() + 3>("\"", Name, "\":");
// "name", as the call's value, and the comma after it.
template <std::size_t E>
constexpr auto CallValue = fixedPart<device::EntryNames[E].size() + 3>("\"", device::EntryNames[E],
                                                                       "\",");
constexpr auto True = fixedPart<4>("", "true", "");
constexpr auto False = fixedPart<5>("", "false", "");

// A line in the simulator's own form, read as it stands: its keys in its
// order, plain strings, whole numbers and no space. Nothing for any other
// form, which readJsonLine then reads; what this one reads, readJsonLine reads
// the same.
class SimulatorLine {
public:
    explicit SimulatorLine(std::string_view line)
        : p_(line.data()), end_(line.data() + line.size()) {}

    bool read(TraceFields& fields) {
        if (!eat('{') || !eat<MemberStart<key::TNs>>() || !number(Key::TNs, fields) || !eat(',')) {
            return false;
        }
        if (eat<MemberStart<key::LostLines>>()) {
            return number(Key::LostLines, fields) && close();
        }
        if (!eat<MemberStart<key::Call>>() || !callName(fields)) {
            return false;
        }
        if (eat<MemberStart<key::Ref>>() &&
            !(plainString() && eat(',') && eat<MemberStart<key::RefZero>>() &&
              (eat<True>() || eat<False>()) && eat(','))) {
            return false;
        }
        if (eat<MemberStart<key::Port>>() &&
            !(number(Key::Port, fields) && eat(',') && eat<MemberStart<key::Bit>>() &&
              number(Key::Bit, fields) && eat(',') &&
              ((eat<MemberStart<key::Level>>() && number(Key::Level, fields)) ||
               (eat<MemberStart<key::Value>>() && number(Key::Value, fields))) &&
              eat(','))) {
            return false;
        }
        return eat<MemberStart<key::Result>>() && number(Key::Result, fields) && close();
    }

private:
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool eat(char c) {
        if (p_ != end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    template <const auto& Part> bool eat() {
        constexpr std::size_t n = Part.size();
        if (left() < n || !same<n>(p_, Part.data())) {
            return false;
        }
        p_ += n;
        return true;
    }
    bool close() { return eat('}') && p_ == end_; }

    // A whole number of fewer digits than could overflow, in JSON's form; the
    // next eat() refuses a fraction, an exponent or a longer number.
    bool number(Key key, TraceFields& fields) {
        const bool negative = eat('-');
        // In locals: the compiler cannot keep p_ in a register while reading
        // chars, which might alias it.
        const char* const start = p_;
        const char* const limit = left() > MostPlainDigits ? p_ + MostPlainDigits : end_;
        const char* p = start;
        std::int64_t n = 0;
        for (; p != limit && isDigit(*p); ++p) {
            n = n * 10 + (*p - '0');
        }
        p_ = p;
        if (p == start || (*start == '0' && p - start > 1)) {
            return false;
        }
        fields.set(key, negative ? -n : n);
        return true;
    }

    bool callName(TraceFields& fields) {
        return callName(fields, std::make_index_sequence<device::EntryNames.size()>());
    }
    template <std::size_t... E> bool callName(TraceFields& fields, std::index_sequence<E...>) {
        return (callNamed<E>(fields) || ...);
    }
    template <std::size_t E> bool callNamed(TraceFields& fields) {
        if (!eat<CallValue<E>>()) {
            return false;
        }
        fields.setCall(static_cast<device::Entry>(E));
        return true;
    }

    // Printable ASCII with no escape.
    bool plainString() {
        if (!eat('"')) {
            return false;
        }
        const char* p = p_;
        const char* const end = end_;
        while (p != end && PlainChars[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        p_ = p;
        return eat('"');
    }

    const char* p_;
    const char* end_;
};

} // namespace

std::optional<TraceFields> TraceFields::read(std::string_view line) {
    // Filled where it is returned: a copy of fields just written, in parts,
    // costs more than reading them.
    std::optional<TraceFields> fields(std::in_place);
    if (!SimulatorLine(line).read(*fields)) {
        *fields = TraceFields();
        if (!readJsonLine(line, *fields)) {
            fields.reset();
        }
    }
    return fields;
}

std::optional<TraceFields> TraceFields::readAnyForm(std::string_view line) {
    std::optional<TraceFields> fields(std::in_place);
    if (!readJsonLine(line, *fields)) {
        fields.reset();
    }
    return fields;
}

} // namespace trace

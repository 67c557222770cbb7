#include "trace/TraceFields.h"

#include "trace/JsonLine.h"
#include "trace/TraceFormat.h"

#include <bit>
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

// Nonzero when any of the 8 bytes in w is not plain: not ASCII, below a space,
// or a backslash. Each test finds whether some byte is below a bound (or
// zero, once the bytes sought are made zero), whatever the byte order.
constexpr std::uint64_t Bytes = 0x0101010101010101U;
constexpr std::uint64_t TopBits = Bytes * 0x80;
constexpr std::uint64_t anyBelow(std::uint64_t w, std::uint8_t bound) {
    return (w - Bytes * bound) & ~w & TopBits;
}
constexpr std::uint64_t notPlainBytes(std::uint64_t w) {
    return (w & TopBits) | anyBelow(w, ' ') | anyBelow(w ^ (Bytes * '\\'), 1);
}

// Whole numbers of fewer digits fit an int64 whatever they are.
constexpr std::size_t MostPlainDigits = 18;

constexpr std::array<std::int64_t, 9> PowersOfTen{
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000,
};

// How many of the 8 bytes at p are digits before the first that is not, and
// the number they make, on a little-endian machine (the first byte is the
// word's lowest).
struct Digits {
    std::size_t count;
    std::uint64_t value;
};
Digits leadingDigits(const char* p) {
    const std::uint64_t x = wordAt<std::uint64_t>(p) ^ (Bytes * '0'); // a digit's byte, its value
    // The top bit of each byte that is no digit's; one after the first of them
    // may be wrong, by a carry, and is never looked at.
    const std::uint64_t other = ((x + Bytes * 0x76) | x) & TopBits;
    const auto count = static_cast<std::size_t>(std::countr_zero(other)) / 8;
    if (count == 0) {
        return {0, 0};
    }
    // The digits into the top bytes, zeros before them; then pairs, fours and
    // the eight of them added up.
    std::uint64_t v = x << (64 - 8 * count);
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFU;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFU;
    v = (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFFU;
    return {count, v};
}

// {"name": as the first member begins, ,"name": as the next ones do.
template <const std::string_view& Name>
constexpr auto FirstMember = fixedPart<Name.size() + 4>("{\"", Name, "\":");
template <const std::string_view& Name>
constexpr auto NextMember = fixedPart<Name.size() + 4>(",\"", Name, "\":");
// "name", as the call's value.
template <std::size_t E>
constexpr auto CallValue = fixedPart<device::EntryNames[E].size() + 2>("\"", device::EntryNames[E],
                                                                       "\"");
constexpr auto True = fixedPart<4>("", "true", "");
constexpr auto False = fixedPart<5>("", "false", "");

// A line in the simulator's own form, read as it stands: its keys in its
// order, plain strings, whole numbers and no space. It refuses any other form,
// which readJsonLine then reads; what this one reads, readJsonLine reads the
// same.
class SimulatorLine {
public:
    explicit SimulatorLine(std::string_view line)
        : p_(line.data()), end_(line.data() + line.size()) {}

    bool read(TraceFields& fields) {
        if (!eat<FirstMember<key::TNs>>() || !number(Key::TNs, fields)) {
            return false;
        }
        if (eat<NextMember<key::LostLines>>()) {
            return number(Key::LostLines, fields) && close();
        }
        if (!eat<NextMember<key::Call>>() || !callName(fields)) {
            return false;
        }
        if (eat<NextMember<key::Ref>>() &&
            !(plainString() && eat<NextMember<key::RefZero>>() && (eat<True>() || eat<False>()))) {
            return false;
        }
        if (eat<NextMember<key::Port>>() &&
            !(number(Key::Port, fields) && eat<NextMember<key::Bit>>() &&
              number(Key::Bit, fields) &&
              ((eat<NextMember<key::Level>>() && number(Key::Level, fields)) ||
               (eat<NextMember<key::Value>>() && number(Key::Value, fields))))) {
            return false;
        }
        return eat<NextMember<key::Result>>() && number(Key::Result, fields) && close();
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
    // next part refuses a fraction, an exponent or a longer number.
    bool number(Key key, TraceFields& fields) {
        const bool negative = eat('-');
        // In locals: the compiler cannot keep p_ in a register while reading
        // chars, which might alias it.
        const char* const start = p_;
        const char* const end = end_;
        // One digit, as most of a call's numbers are: no more to add up.
        if (end - start >= 2 && isDigit(start[0]) && !isDigit(start[1])) {
            p_ = start + 1;
            const std::int64_t digit = start[0] - '0';
            fields.set(key, negative ? -digit : digit);
            return true;
        }
        const char* p = start;
        const char* const limit =
            static_cast<std::size_t>(end - p) > MostPlainDigits ? p + MostPlainDigits : end;
        std::int64_t n = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight digits at a time while they last and the line is long enough.
            while (end - p >= 8 && limit - p >= 8) {
                const auto [count, value] = leadingDigits(p);
                n = n * PowersOfTen[count] + static_cast<std::int64_t>(value);
                p += count;
                if (count < 8) {
                    break;
                }
            }
        }
        for (; p != limit; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit > 9) {
                break;
            }
            n = n * 10 + digit;
        }
        p_ = p;
        const auto count = p - start;
        if (count == 0 || (*start == '0' && count > 1)) {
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

    static bool isDigit(char c) { return static_cast<unsigned char>(c) - unsigned{'0'} <= 9; }

    // ASCII with no control character and no escape, checked a word at a time
    // up to its end; near the line's end, its end found with memchr.
    bool plainString() {
        if (!eat('"')) {
            return false;
        }
        if constexpr (std::endian::native == std::endian::little) {
            // The first quote in each word (its lowest byte first), and
            // whether any byte before it is not plain: the lowest of each
            // test's bytes found is right, those after it may not be.
            for (; left() >= 8; p_ += 8) {
                const std::uint64_t w = wordAt<std::uint64_t>(p_);
                const std::uint64_t quotes = anyBelow(w ^ (Bytes * '"'), 1);
                const std::uint64_t notPlain = notPlainBytes(w);
                if (quotes != 0) {
                    const std::uint64_t before = (quotes & (~quotes + 1)) - 1;
                    p_ += static_cast<std::size_t>(std::countr_zero(quotes)) / 8 + 1;
                    return (notPlain & before) == 0;
                }
                if (notPlain != 0) {
                    return false;
                }
            }
        }
        const auto* const quote = static_cast<const char*>(std::memchr(p_, '"', left()));
        if (quote == nullptr) {
            return false;
        }
        const char* p = p_;
        std::uint64_t notPlain = 0;
        for (; quote - p >= 8; p += 8) {
            notPlain |= notPlainBytes(wordAt<std::uint64_t>(p));
        }
        if (p != quote && quote - p_ >= 8) {
            notPlain |= notPlainBytes(wordAt<std::uint64_t>(quote - 8)); // overlaps the last
        } else {
            for (; p != quote; ++p) {
                const auto c = static_cast<unsigned char>(*p);
                notPlain |= static_cast<std::uint64_t>(c < ' ' || c >= 0x80 || c == '\\');
            }
        }
        p_ = quote + 1;
        return notPlain == 0;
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

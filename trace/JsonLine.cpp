/*
 * Moves a cursor once over a line of JSON, with no step back. The outermost object's loop reads a
 * key, turns it into a member number and lets that number decide whether the value is stored in
 * fields or only checked; keys inside nested values are never looked up. A string without escapes
 * is a view into the line, while one with escapes is built in a single shared buffer, so a key
 * must be looked up before the next string is read. Any failure is passed straight up as false,
 * and the cursor is not used again after it.
 */
#include "trace/JsonLine.h"

#include "trace/TraceFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace trace {

namespace {

// Must stand in the order of TraceFields::Key, since value() casts an index found here to a Key.
// No entry may be empty: a decoded key too long to keep is looked up as an empty name, and would
// match it.
constexpr std::array<std::string_view, TraceFields::KeyCount> KeyNames{
    key::TNs, key::Port, key::Bit, key::Level, key::Value, key::Result, key::LostLines};

// What a member's key makes of its value: the number of Key k, the call,
// or nothing.
constexpr std::size_t CallMember = TraceFields::KeyCount;
constexpr std::size_t OtherMember = TraceFields::KeyCount + 1;

// Compares exact bytes, so case matters. The two numbers past the last Key cannot be mistaken for
// an index into KeyNames.
std::size_t memberOf(std::string_view name) {
    for (std::size_t k = 0; k < KeyNames.size(); ++k) {
        if (KeyNames[k] == name) {
            return k;
        }
    }
    return name == key::Call ? CallMember : OtherMember;
}

// The index in EntryNames is the Entry's value, so the two must keep one order. An unknown name is
// no error: value() stores it as no call and the line is still accepted.
std::optional<device::Entry> entryNamed(std::string_view name) {
    for (std::size_t e = 0; e < device::EntryNames.size(); ++e) {
        if (device::EntryNames[e] == name) {
            return static_cast<device::Entry>(e);
        }
    }
    return std::nullopt;
}

// Gives -1 for anything but a hex digit, which is how hex4() notices a short escape; 'b' and 'B'
// both give 11.
int hexDigit(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A string's text once its escapes are undone, kept only as long as any key or
// call name the reader knows: a longer text names nothing it knows.
class ShortText {
public:
    // The old bytes stay, but view() never reaches past size_.
    void clear() { size_ = 0; }
    void push(char c) {
        if (size_ < data_.size()) {
            data_[size_] = c;
        }
        // Counted even when the character was not stored, so that view() can tell a text that is
        // too long from one that just fits.
        ++size_;
    }
    void push(std::string_view s) {
        for (const char c : s) {
            push(c);
        }
    }
    // The caller has already ruled out surrogates and codes beyond U+10FFFF. The lead byte takes
    // the top bits and each later byte the next six: 0x20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 |
    // 0x2C, which is E2 82 AC.
    void pushUtf8(std::uint32_t code) {
        if (code < 0x80) {
            push(static_cast<char>(code));
        } else if (code < 0x800) {
            push(static_cast<char>(0xC0 | (code >> 6)));
            push(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            push(static_cast<char>(0xE0 | (code >> 12)));
            push(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            push(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            push(static_cast<char>(0xF0 | (code >> 18)));
            push(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            push(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            push(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    // Empty when too long to keep: no key or name the reader knows is empty.
    std::string_view view() const {
        return size_ <= data_.size() ? std::string_view(data_.data(), size_) : std::string_view();
    }

private:
    // Must hold the longest key or call name. A longer one would still be found when written
    // plainly, but not when written with an escape.
    std::array<char, 24> data_{};
    std::size_t size_ = 0;
};

// Serves for one line only, as the cursor is never set back. It holds a view, so the line's text
// must outlive it.
class JsonLine {
public:
    explicit JsonLine(std::string_view line) : s_(line) {}

    bool read(TraceFields& fields) {
        skipSpace();
        if (!eat('{')) {
            return false;
        }
        skipSpace();
        // An empty object is accepted. Otherwise each comma must be followed by another key, so
        // {"a":1,} is refused when string() meets the bracket.
        if (!eat('}')) {
            do {
                skipSpace();
                std::string_view key;
                if (!string(key)) {
                    return false;
                }
                // Looked up before value() runs, which may read another string and overwrite the
                // buffer that key points into.
                const std::size_t member = memberOf(key);
                skipSpace();
                if (!eat(':')) {
                    return false;
                }
                skipSpace();
                if (!value(member, fields)) {
                    return false;
                }
                skipSpace();
            } while (eat(','));
            if (!eat('}')) {
                return false;
            }
        }
        skipSpace();
        // Anything but white space after the closing bracket makes the whole line invalid.
        return i_ == s_.size();
    }

private:
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool eat(char c) {
        if (at(c)) {
            ++i_;
            return true;
        }
        return false;
    }
    // Takes the word as a mere prefix: of "trueish" it eats "true", and the caller then refuses
    // the rest, which is neither a comma nor a closing bracket.
    bool eat(std::string_view word) {
        if (s_.substr(i_, word.size()) == word) {
            i_ += word.size();
            return true;
        }
        return false;
    }
    // Gives 0 past the end, just as for a real zero byte. No place that uses it accepts a 0, so a
    // line that stops short fails without a test of its own.
    unsigned char byte(std::size_t at) const {
        return at < s_.size() ? static_cast<unsigned char>(s_[at]) : 0;
    }
    void skipSpace() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
    }

    // The member's value, kept in fields when its key is one the panel reads.
    bool value(std::size_t member, TraceFields& fields) {
        // Cleared first, so that of repeated keys the last one counts, even when its value is not
        // a string and names no call.
        if (member == CallMember) {
            fields.setCall(std::nullopt);
            if (at('"')) {
                std::string_view text;
                if (!string(text)) {
                    return false;
                }
                fields.setCall(entryNamed(text));
                return true;
            }
        } else if (member != OtherMember) {
            const auto key = static_cast<TraceFields::Key>(member);
            fields.set(key, std::nullopt);
            // A value of another type, such as a string or null, leaves the field empty and goes
            // to skipValue(), which still checks it. So does a number such as 1.5 leave it empty,
            // though the line stays valid.
            if (at('-') || (i_ < s_.size() && isDigit(s_[i_]))) {
                std::optional<std::int64_t> whole;
                const bool read = number(whole);
                fields.set(key, whole);
                return read;
            }
        }
        return skipValue();
    }

    // Any value, checked and passed over. Arrays and objects are followed
    // with a stack of their brackets rather than by recursion, so that no
    // depth of nesting can exhaust the thread's stack.
    bool skipValue() {
        if (!at('[') && !at('{')) {
            return skipScalar();
        }
        // For [1,{"a":[]}] this holds "[", then "[{", then "[{[". The innermost "]" is taken by
        // the mayClose test, and the loop at the bottom then closes "}" and "]" in turn.
        std::string open; // the brackets still open, innermost last
        open.push_back(s_[i_++]);
        bool mayClose = true; // just after an opening bracket
        while (!open.empty()) {
            skipSpace();
            const bool inObject = open.back() == '{';
            // After a comma mayClose is false, so in [1,] the bracket is left for skipScalar(),
            // which refuses it.
            if (mayClose && eat(inObject ? '}' : ']')) {
                open.pop_back();
            } else {
                if (inObject) {
                    std::string_view key;
                    if (!string(key)) {
                        return false;
                    }
                    skipSpace();
                    if (!eat(':')) {
                        return false;
                    }
                    skipSpace();
                }
                if (at('[') || at('{')) {
                    open.push_back(s_[i_++]);
                    mayClose = true;
                    // Skips the after-element step, since the container just opened has no element
                    // yet.
                    continue;
                }
                if (!skipScalar()) {
                    return false;
                }
            }
            // After an element: the next one, or the close of its container
            // and so on outwards.
            while (!open.empty()) {
                skipSpace();
                if (eat(',')) {
                    mayClose = false;
                    break;
                }
                if (!eat(open.back() == '{' ? '}' : ']')) {
                    return false;
                }
                open.pop_back();
            }
        }
        return true;
    }

    bool skipScalar() {
        if (at('"')) {
            std::string_view text;
            return string(text);
        }
        if (at('-') || (i_ < s_.size() && isDigit(s_[i_]))) {
            std::optional<std::int64_t> ignored;
            return number(ignored);
        }
        return eat("true") || eat("false") || eat("null");
    }

    // A string; text is what it says, valid until the next string is read
    // (empty when too long for any name the reader knows).
    bool string(std::string_view& text) {
        if (!eat('"')) {
            return false;
        }
        const std::size_t start = i_;
        bool escaped = false;
        for (;;) {
            const unsigned char c = byte(i_);
            // Control characters must be escaped in JSON, so a raw one, a tab included, ends the
            // read.
            if (i_ >= s_.size() || c < 0x20) {
                return false;
            }
            if (c == '"') {
                if (!escaped) {
                    text = s_.substr(start, i_ - start);
                }
                ++i_;
                text = escaped ? decoded_.view() : text;
                return true;
            }
            if (c == '\\') {
                if (!escaped) {
                    escaped = true;
                    decoded_.clear();
                    decoded_.push(s_.substr(start, i_ - start));
                }
                if (!escape()) {
                    return false;
                }
            } else if (c < 0x80) {
                if (escaped) {
                    decoded_.push(static_cast<char>(c));
                }
                ++i_;
            } else {
                const std::size_t from = i_;
                if (!utf8()) {
                    return false;
                }
                if (escaped) {
                    decoded_.push(s_.substr(from, i_ - from));
                }
            }
        }
    }

    // One character of the string in UTF-8, well formed (RFC 3629: no
    // overlong form, no surrogate, nothing beyond U+10FFFF).
    bool utf8() {
        // low and high bound only the first byte after the lead, where the forbidden forms show:
        // E0 80 would begin an overlong form, ED A0 a surrogate, F4 90 a code beyond U+10FFFF. C0
        // and C1 could only begin overlong forms, so they are no lead bytes here.
        const unsigned char lead = byte(i_);
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::size_t follow = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        ++i_;
        for (std::size_t n = 0; n < follow; ++n, ++i_) {
            const unsigned char c = byte(i_);
            if (c < low || c > high) {
                return false;
            }
            // From the second following byte on, the full range 80 to BF applies.
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }

    // An escape after its backslash, into decoded_; a \u escape of a
    // surrogate must be a high one followed by a low one.
    bool escape() {
        ++i_;
        // A backslash at the very end leaves i_ one past the line's size. That does no harm
        // because c is then 0, which is refused below, and nothing reads on after that.
        const char c = static_cast<char>(byte(i_++));
        constexpr std::string_view From = "\"\\/bfnrt";
        constexpr std::string_view To = "\"\\/\b\f\n\r\t";
        // The letter at k in From stands for the character at k in To, so both strings must keep
        // the same order and length.
        if (const std::size_t k = From.find(c); c != '\0' && k != std::string_view::npos) {
            decoded_.push(To[k]);
            return true;
        }
        if (c != 'u') {
            return false;
        }
        const auto code = hex4();
        if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) {
            return false;
        }
        if (*code < 0xD800 || *code > 0xDBFF) {
            decoded_.pushUtf8(*code);
            return true;
        }
        if (!eat("\\u")) {
            return false;
        }
        const auto low = hex4();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            return false;
        }
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200, which is
        // 0x1F600.
        decoded_.pushUtf8(0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
        return true;
    }

    // Takes exactly four digits; a fifth is ordinary text of the string.
    std::optional<std::uint32_t> hex4() {
        std::uint32_t code = 0;
        for (int n = 0; n < 4; ++n) {
            const int d = hexDigit(static_cast<char>(byte(i_)));
            if (i_ >= s_.size() || d < 0) {
                return std::nullopt;
            }
            code = code * 16 + static_cast<std::uint32_t>(d);
            ++i_;
        }
        return code;
    }

    std::size_t digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && isDigit(s_[i_])) {
            ++i_;
        }
        return i_ - start;
    }

    // A number in JSON's form; whole is its value when it is a whole number
    // in int64's range, read as a double reads it. One too large for a double
    // is refused, as JSON allows.
    bool number(std::optional<std::int64_t>& whole) {
        const std::size_t start = i_;
        const bool negative = eat('-');
        const std::size_t intStart = i_;
        const std::size_t intDigits = digits();
        // Refuses a lone minus sign and leading zeros: 0 and -0 pass, 01 does not.
        if (intDigits == 0 || (intDigits > 1 && s_[intStart] == '0')) {
            return false;
        }
        const bool fraction = eat('.');
        if (fraction && digits() == 0) {
            return false;
        }
        const bool exponent = eat('e') || eat('E');
        if (exponent && !eat('+')) {
            eat('-');
        }
        if (exponent && digits() == 0) {
            return false;
        }
        const bool plain = !fraction && !exponent;
        // No overflow is possible here, as 18 nines are below 2^63. With no fraction or exponent,
        // the digits run right up to i_.
        if (plain && intDigits <= MostPlainDigits) {
            std::int64_t n = 0;
            for (std::size_t k = intStart; k < i_; ++k) {
                n = n * 10 + (s_[k] - '0');
            }
            whole = negative ? -n : n;
            return true;
        }
        const std::string_view text = s_.substr(start, i_ - start);
        const char* const end = text.data() + text.size();
        if (plain) {
            std::int64_t n = 0;
            // Longer whole numbers are tried exactly first: 9223372036854775807 is kept as it is,
            // while a double would round it up to 2^63, out of range.
            if (std::from_chars(text.data(), end, n).ec == std::errc()) {
                whole = n;
                return true;
            }
        }
        double d = 0;
        // from_chars reports too large and too small by the same code and leaves d unchanged, so
        // belowOne() has to tell them apart: 1e400 is refused, 1e-400 becomes 0.
        if (std::from_chars(text.data(), end, d).ec == std::errc::result_out_of_range) {
            if (!belowOne(text)) {
                return false;
            }
            d = 0; // too small for a double, which reads it as 0
        }
        constexpr double Limit = 9223372036854775808.0; // 2^63
        // The range is tested before the cast, which is undefined outside it. -2^63 fits an int64
        // and 2^63 does not, hence >= and <. So 1.5e1 gives 15, while 1.5 and 1e30 leave whole
        // empty and still count as valid numbers.
        if (std::trunc(d) == d && d >= -Limit && d < Limit) {
            whole = static_cast<std::int64_t>(d);
        }
        return true;
    }

    // Whether a number in JSON's form lies below 1 in size.
    static bool belowOne(std::string_view text) {
        const std::size_t e = std::min(text.find_first_of("eE"), text.size());
        const std::string_view mantissa = text.substr(0, e);
        const std::size_t first = mantissa.find_first_of("123456789");
        // With zeros alone the number is 0, whatever its exponent.
        if (first == std::string_view::npos) {
            return true;
        }
        // For 123.4, first is 0 and point is 3, so power is 3. For 0.00012, first is 5 and point
        // is 1, so power is -3. A minus sign moves both positions by one and cancels out.
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        // The number is below 10^power, and not below 10^(power - 1).
        auto power = first < point ? static_cast<std::int64_t>(point - first)
                                   : -static_cast<std::int64_t>(first - point - 1);
        // Without an exponent, e is the text's size, and e + 1 would make substr throw; the min
        // gives an empty exponent instead, which counts as 0.
        std::string_view exponent = text.substr(std::min(e + 1, text.size()));
        const bool negative = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) {
            exponent.remove_prefix(1);
        }
        std::int64_t n = 0;
        for (const char c : exponent) {
            // Capped so that an exponent of any length cannot overflow n.
            n = std::min<std::int64_t>(n * 10 + (c - '0'), 1'000'000'000);
        }
        // 1e-400 starts with power 1 and ends at -399, below 1; 1e400 ends at 401.
        power += negative ? -n : n;
        return power <= 0;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    // One buffer for all strings of the line: string() clears it at the first escape of each
    // string that has one.
    ShortText decoded_;
};

} // namespace

// Members missing from the line are not cleared, so the caller should pass fresh fields, as
// TraceFields::read does. Only numbers and an Entry are stored, no views, so the line need not
// outlive the call.
bool readJsonLine(std::string_view line, TraceFields& fields) {
    return JsonLine(line).read(fields);
}

} // namespace trace

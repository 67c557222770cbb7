#include "trace/TraceFields.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>

namespace panel {

namespace {

constexpr std::array<std::string_view, TraceFields::KeyCount> KeyNames{
    "t_ns", "port", "bit", "level", "value", "result", "lost_lines"};
constexpr std::string_view CallKey = "call";
// More members than a trace line has are left to the JSON parser.
constexpr std::size_t MostMembers = 16;
// Fewer digits than an int64 can hold whatever they are; more go to the parser.
constexpr std::size_t MostDigits = 18;

std::optional<std::size_t> keyIndex(std::string_view name) {
    for (std::size_t k = 0; k < KeyNames.size(); ++k) {
        if (KeyNames[k] == name) {
            return k;
        }
    }
    return std::nullopt;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A line in the simulator's own form, read as it stands; nothing for any
// other, which may still be well formed.
class PlainLine {
public:
    explicit PlainLine(std::string_view text) : s_(text) {}

    std::optional<TraceFields> read() {
        TraceFields fields;
        if (!eat('{')) {
            return std::nullopt;
        }
        if (eat('}')) {
            return atEnd() ? std::optional(fields) : std::nullopt;
        }
        std::array<std::string_view, MostMembers> keys{};
        for (std::size_t members = 0;; ++members) {
            const auto key = string();
            if (!key || !eat(':') || members == MostMembers) {
                return std::nullopt;
            }
            for (std::size_t k = 0; k < members; ++k) {
                if (keys[k] == *key) {
                    return std::nullopt; // which one counts is the parser's rule
                }
            }
            keys[members] = *key;
            if (!value(*key, fields)) {
                return std::nullopt;
            }
            if (eat('}')) {
                return atEnd() ? std::optional(fields) : std::nullopt;
            }
            if (!eat(',')) {
                return std::nullopt;
            }
        }
    }

private:
    bool atEnd() const { return i_ == s_.size(); }
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // Printable ASCII without escapes.
    std::optional<std::string_view> string() {
        if (!eat('"')) {
            return std::nullopt;
        }
        const std::size_t start = i_;
        for (; i_ < s_.size() && s_[i_] != '"'; ++i_) {
            if (s_[i_] < ' ' || s_[i_] > '~' || s_[i_] == '\\') {
                return std::nullopt;
            }
        }
        if (atEnd()) {
            return std::nullopt;
        }
        return s_.substr(start, i_++ - start);
    }

    // A whole number in JSON's form, with no fraction or exponent.
    std::optional<std::int64_t> number() {
        const bool negative = eat('-');
        const std::size_t start = i_;
        std::int64_t n = 0;
        for (; i_ < s_.size() && isDigit(s_[i_]); ++i_) {
            if (i_ - start < MostDigits) {
                n = n * 10 + (s_[i_] - '0');
            }
        }
        const std::size_t digits = i_ - start;
        if (digits == 0 || digits > MostDigits || (digits > 1 && s_[start] == '0') ||
            (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}')) {
            return std::nullopt;
        }
        return negative ? -n : n;
    }

    bool value(std::string_view key, TraceFields& fields) {
        const auto known = keyIndex(key);
        const bool isCall = key == CallKey;
        fields.hasCall = fields.hasCall || isCall;
        if (i_ < s_.size() && s_[i_] == '"') {
            const auto text = string();
            if (text && isCall) {
                fields.call = *text;
            }
            return text.has_value();
        }
        if (i_ < s_.size() && (s_[i_] == '-' || isDigit(s_[i_]))) {
            const auto n = number();
            if (n && known) {
                fields.numbers[*known] = n;
            }
            return n.has_value();
        }
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (s_.substr(i_, literal.size()) == literal) {
                i_ += literal.size();
                return true;
            }
        }
        return false;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

QLatin1StringView latin1(std::string_view s) {
    return QLatin1StringView(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

std::optional<TraceFields> TraceFields::readAnyForm(QByteArrayView line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    TraceFields fields;
    const auto call = object.constFind(latin1(CallKey));
    fields.hasCall = call != object.constEnd();
    if (fields.hasCall) {
        fields.call = call->toString().toStdString();
    }
    for (std::size_t k = 0; k < KeyNames.size(); ++k) {
        const QJsonValue v = object.value(latin1(KeyNames[k]));
        // toInteger gives 0 for a number that is not whole, or out of range.
        const qint64 n = v.toInteger();
        if (v.isDouble() && (n != 0 || v.toDouble() == 0.0)) {
            fields.numbers[k] = n;
        }
    }
    return fields;
}

std::optional<TraceFields> TraceFields::read(QByteArrayView line) {
    if (auto plain = PlainLine(std::string_view(line.data(), static_cast<std::size_t>(line.size())))
                         .read()) {
        return plain;
    }
    return readAnyForm(line);
}

} // namespace panel

#include "trace/JsonLine.h"

#include "trace/TraceFormat.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace trace {

namespace {

using Json = nlohmann::json;

// Must stand in the order of TraceFields::Key, since value() casts an index found here to a Key.
// No entry may be empty: a decoded key too long to keep is looked up as an empty name, and would
// match it.
constexpr std::array<std::string_view, TraceFields::KeyCount> KeyNames{
    key::TNs, key::Port, key::Bit, key::Level, key::Value, key::Result, key::LostLines};

// What a member's name makes of its value: the number of Key k, the call,
// or nothing the panel reads.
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

// Told each part of the line as nlohmann/json reads it, it keeps the values of
// the top object's members that the panel reads. Anything nested deeper is
// only passed over; a line whose value is not an object stops at its start.
class FieldsReader {
public:
    explicit FieldsReader(TraceFields& fields) : fields_(fields) {}

    bool null() { return scalar(std::nullopt); }
    bool boolean(bool) { return scalar(std::nullopt); }
    bool number_integer(Json::number_integer_t n) { return scalar(n); }
    bool number_unsigned(Json::number_unsigned_t n) {
        constexpr auto Most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return scalar(n <= Most ? std::optional(static_cast<std::int64_t>(n)) : std::nullopt);
    }
    // A number counts as a double reads it: 1.0 and 1e2 are whole, and so is
    // 1e-400, which a double reads as 0.
    bool number_float(Json::number_float_t d, const Json::string_t&) {
        constexpr double Limit = 0x1p63;
        const bool whole = std::trunc(d) == d && d >= -Limit && d < Limit;
        return scalar(whole ? std::optional(static_cast<std::int64_t>(d)) : std::nullopt);
    }
    bool string(Json::string_t& text) {
        if (depth_ == 1 && member_ == CallMember) {
            fields_.setCall(entryNamed(text));
            return true;
        }
        return scalar(std::nullopt);
    }
    bool binary(Json::binary_t&) { return false; } // never in JSON text

    bool start_object(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return depth_ != 0 && open(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        if (depth_ == 1) {
            member_ = memberOf(name);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // A value that is no container: kept when it is a top member's the panel
    // reads, as a whole number or as std::nullopt.
    bool scalar(std::optional<std::int64_t> whole) {
        if (depth_ == 0) {
            return false; // the line is not an object
        }
        if (depth_ == 1) {
            keep(whole);
        }
        return true;
    }
    bool open() {
        if (depth_ == 1) {
            keep(std::nullopt);
        }
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    void keep(std::optional<std::int64_t> whole) {
        if (member_ == CallMember) {
            fields_.setCall(std::nullopt);
        } else if (member_ != OtherMember) {
            fields_.set(static_cast<TraceFields::Key>(member_), whole);
        }
    }

    TraceFields& fields_;
    std::size_t depth_ = 0;
    std::size_t member_ = OtherMember;
};

} // namespace

bool readJsonLine(std::string_view line, TraceFields& fields) {
    FieldsReader reader(fields);
    return Json::sax_parse(line.begin(), line.end(), &reader);
}

} // namespace trace

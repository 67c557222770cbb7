#include "trace/TraceLine.h"

#include "sim/SimResult.h"
#include "trace/TraceFields.h"

#include <array>
#include <limits>
#include <string_view>

namespace panel {

namespace {

using Key = TraceFields::Key;

struct CallInfo {
    Call call;
    std::string_view name;
    bool takesLine;     // port and bit
    const char* amount; // the third argument's name, or null
    Key amountKey;
};

constexpr std::array<CallInfo, 5> Calls{{
    {Call::InitJovLibraries, "InitJovLibraries", false, nullptr, Key::Level},
    {Call::OpenFirstJovDevice, "OpenFirstJovDevice", false, nullptr, Key::Level},
    {Call::SetISink, "SetISink", true, "level", Key::Level},
    {Call::SetDataBit, "SetDataBit", true, "value", Key::Value},
    {Call::CloseJovDevice, "CloseJovDevice", false, nullptr, Key::Level},
}};

// What each result code means, indexed by the code.
constexpr std::array<std::string_view, 8> ResultNames{
    "ok",       "open before init", "no device attached", "reference not open",
    "bad port", "bad bit",          "bad level",          "null reference",
};
static_assert(ResultNames.size() == static_cast<std::size_t>(sim::SimResult::NullReference) + 1);

constexpr std::int64_t Most = std::numeric_limits<std::int64_t>::max();

const CallInfo& info(Call call) {
    return Calls[static_cast<std::size_t>(call)];
}

const CallInfo* findCall(std::string_view name) {
    for (const CallInfo& c : Calls) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

// A whole number within [min, max], or nothing.
std::optional<std::int64_t> integer(const TraceFields& fields, Key key, std::int64_t min,
                                    std::int64_t max) {
    const auto& n = fields[key];
    return n && *n >= min && *n <= max ? n : std::nullopt;
}

std::optional<int> small(const TraceFields& fields, Key key, int min, int max) {
    const auto n = integer(fields, key, min, max);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

QString text(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<TraceCall> callOf(const TraceFields& fields, const CallInfo& known) {
    const auto tNs = integer(fields, Key::TNs, 0, Most);
    const auto result = small(fields, Key::Result, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max());
    if (!tNs || !result) {
        return std::nullopt;
    }
    TraceCall call;
    call.tNs = *tNs;
    call.call = known.call;
    call.result = *result;
    if (known.takesLine) {
        // The library takes bytes for port, bit and level, and a 16-bit value.
        call.port = small(fields, Key::Port, 0, 255);
        call.bit = small(fields, Key::Bit, 0, 255);
        if (call.call == Call::SetISink) {
            call.level = small(fields, known.amountKey, 0, 255);
        } else {
            call.value = small(fields, known.amountKey, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max());
        }
        if (!call.port || !call.bit || !(call.level || call.value)) {
            return std::nullopt;
        }
    }
    return call;
}

} // namespace

TraceLine parseTraceLine(QByteArrayView line) {
    const std::optional<TraceFields> fields = TraceFields::read(line);
    if (!fields) {
        return {};
    }
    if (!fields->hasCall) {
        const auto lost = integer(*fields, Key::LostLines, 0, Most);
        if (lost && integer(*fields, Key::TNs, 0, Most)) {
            return LostLines{*lost};
        }
        return {};
    }
    if (const CallInfo* known = findCall(fields->call)) {
        if (auto call = callOf(*fields, *known)) {
            return *call;
        }
    }
    return {};
}

QString TraceCall::describe() const {
    const CallInfo& c = info(call);
    QString s = text(c.name);
    if (c.takesLine) {
        s += QStringLiteral(" %1.%2 %3 %4")
                 .arg(*port)
                 .arg(*bit)
                 .arg(QLatin1StringView(c.amount))
                 .arg(level ? *level : *value);
    }
    s += QStringLiteral(" → %1").arg(result);
    if (result >= 0 && static_cast<std::size_t>(result) < ResultNames.size()) {
        s += QLatin1Char(' ') + text(ResultNames[static_cast<std::size_t>(result)]);
    }
    return s;
}

} // namespace panel

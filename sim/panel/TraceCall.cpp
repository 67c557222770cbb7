/*
 * Turns one line of JSON trace into a typed value, and a typed call back into text for display.
 * parseTraceLine() tells a call from a note about lost lines; for a call, findCall() picks the row
 * of the Calls table by name and callOf() reads the fields that row asks for. describe() goes back
 * to the same row for its wording. A field that is missing or out of range rejects the whole line,
 * so a half-filled call is not handed on.
 */
#include "sim/panel/TraceCall.h"

#include "sim/SimResult.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <limits>
#include <string_view>

namespace panel {

namespace {

struct CallInfo {
    Call call;
    std::string_view name;
    bool takesLine;     // port and bit
    const char* amount; // the third argument, or null
};

// The rows must keep the order of Call's enumerators, because info() indexes by the enumerator's
// value without searching: SetDataBit is 3 and has to be the fourth row.
constexpr std::array<CallInfo, 5> Calls{{
    {Call::InitJovLibraries, "InitJovLibraries", false, nullptr},
    {Call::OpenFirstJovDevice, "OpenFirstJovDevice", false, nullptr},
    {Call::SetISink, "SetISink", true, "level"},
    {Call::SetDataBit, "SetDataBit", true, "value"},
    {Call::CloseJovDevice, "CloseJovDevice", false, nullptr},
}};

// What each result code means, indexed by the code.
constexpr std::array<std::string_view, 8> ResultNames{
    "ok",       "open before init", "no device attached", "reference not open",
    "bad port", "bad bit",          "bad level",          "null reference",
};
// This ties only the length to the last code, so eight names need NullReference to be 7. The order
// of the names must be kept by hand.
static_assert(ResultNames.size() == static_cast<std::size_t>(sim::SimResult::NullReference) + 1);

const CallInfo& info(Call call) {
    return Calls[static_cast<std::size_t>(call)];
}

const CallInfo* findCall(const QString& name) {
    for (const CallInfo& c : Calls) {
        if (name == QLatin1StringView(c.name.data(), static_cast<qsizetype>(c.name.size()))) {
            return &c;
        }
    }
    return nullptr;
}

// A whole number within [min, max], or nothing.
std::optional<std::int64_t> integer(const QJsonObject& object, const char* key, std::int64_t min,
                                    std::int64_t max) {
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (!v.isDouble()) {
        return std::nullopt;
    }
    // toInteger gives 0 for a number that is not whole.
    const qint64 n = v.toInteger();
    if ((n == 0 && v.toDouble() != 0.0) || n < min || n > max) {
        return std::nullopt;
    }
    return n;
}

std::optional<int> small(const QJsonObject& object, const char* key, int min, int max) {
    // The range is checked before the cast, so with int bounds the narrowing loses nothing.
    const auto n = integer(object, key, min, max);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

QString text(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

namespace {

std::optional<TraceCall> callOf(const QJsonObject& object, const CallInfo& known) {
    const auto tNs = integer(object, "t_ns", 0, std::numeric_limits<std::int64_t>::max());
    const auto result = small(object, "result", std::numeric_limits<std::int32_t>::min(),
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
        call.port = small(object, "port", 0, 255);
        call.bit = small(object, "bit", 0, 255);
        if (call.call == Call::SetISink) {
            call.level = small(object, known.amount, 0, 255);
        } else {
            call.value = small(object, known.amount, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max());
        }
        // Only the one of level and value that this call takes was read above. The test is for
        // presence, so a level of 0 passes. describe() depends on it, as it dereferences port, bit
        // and one amount unchecked.
        if (!call.port || !call.bit || !(call.level || call.value)) {
            return std::nullopt;
        }
    }
    return call;
}

} // namespace

TraceLine parseTraceLine(QByteArrayView line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    constexpr std::int64_t Most = std::numeric_limits<std::int64_t>::max();
    if (!object.contains(QLatin1StringView("call"))) {
        const auto lost = integer(object, "lost_lines", 0, Most);
        // The time must be present and valid, but it is not kept.
        if (lost && integer(object, "t_ns", 0, Most)) {
            return LostLines{*lost};
        }
        return {};
    }
    // A "call" that is not a string becomes an empty one here and matches no row.
    if (const CallInfo* known = findCall(object.value(QLatin1StringView("call")).toString())) {
        if (auto call = callOf(object, *known)) {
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
    // The sign is tested before the cast, which would turn -1 into a huge index. A code without a
    // name, such as 8, is shown as the bare number.
    if (result >= 0 && static_cast<std::size_t>(result) < ResultNames.size()) {
        s += QLatin1Char(' ') + text(ResultNames[static_cast<std::size_t>(result)]);
    }
    return s;
}

} // namespace panel

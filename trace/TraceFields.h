#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace panel {

// The members of one trace line that the panel reads: the whole numbers it
// knows by key, and the call's name. A line as the simulator writes it (a flat
// object of plain strings, whole numbers and literals, with no space and no
// escape) is read without building a JSON document, since the panel reads six
// a tick; any other line goes to Qt's JSON parser, so that a well-formed line
// means the same however it is written.
struct TraceFields {
    enum class Key { TNs, Port, Bit, Level, Value, Result, LostLines };
    static constexpr std::size_t KeyCount = 7;

    // Nothing for a key that is missing or not a whole number.
    std::array<std::optional<std::int64_t>, KeyCount> numbers{};
    bool hasCall = false;
    std::string call; // empty unless "call" is a string

    const std::optional<std::int64_t>& operator[](Key key) const {
        return numbers[static_cast<std::size_t>(key)];
    }

    // Nothing when the line is not a JSON object.
    static std::optional<TraceFields> read(QByteArrayView line);
    // The same through Qt's JSON parser, whatever the line's form.
    static std::optional<TraceFields> readAnyForm(QByteArrayView line);

    bool operator==(const TraceFields&) const = default;
};

} // namespace panel

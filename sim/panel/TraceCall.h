#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace panel {

// The five entry points, as the trace names them.
enum class Call { InitJovLibraries, OpenFirstJovDevice, SetISink, SetDataBit, CloseJovDevice };

// One line of the simulator's trace: a call with its byte and value arguments
// and what it returned. Arguments a call does not take stay empty.
struct TraceCall {
    std::int64_t tNs = 0;
    Call call = Call::InitJovLibraries;
    std::optional<int> port;
    std::optional<int> bit;
    std::optional<int> level;
    std::optional<int> value;
    int result = 0;

    // The call of one line (without its newline), or nothing when the line is
    // not a well-formed call: not JSON, an unknown call, a missing argument.
    static std::optional<TraceCall> parse(QByteArrayView line);

    // "SetDataBit 0.5 value -1 → 0 ok", as the panel shows the last call.
    QString describe() const;
};

} // namespace panel

#include "panel/DeviceModel.h"

#include <algorithm>
#include <limits>
#include <variant>

namespace panel {

namespace {

using device::Entry;
using trace::TraceCall;

// Enough of a bad line to recognise it by.
constexpr std::size_t BadLineShown = 120;

bool is(int result, trace::Result expected) {
    return result == static_cast<int>(expected);
}

} // namespace

void DeviceModel::feed(std::span<const std::string_view> lines,
                       std::span<const trace::TraceLine> read) {
    for (std::size_t n = 0; n < lines.size(); ++n) {
        feed(lines[n], read[n]);
    }
}

void DeviceModel::feed(std::string_view line, const trace::TraceLine& read) {
    if (const auto* call = std::get_if<TraceCall>(&read)) {
        apply(*call);
    } else if (const auto* lost = std::get_if<trace::LostLines>(&read)) {
        notTraced_ = lost->count > std::numeric_limits<std::int64_t>::max() - notTraced_
                         ? std::numeric_limits<std::int64_t>::max()
                         : notTraced_ + lost->count;
    } else {
        ++badLines_;
        lastBadLine_ = line.substr(0, BadLineShown);
    }
}

void DeviceModel::apply(const TraceCall& call) {
    lastCall_ = call;
    if (call.call == Entry::OpenFirstJovDevice && is(call.result, trace::Result::NoDevice)) {
        state_ = DeviceState::NoDevice;
    }
    if (!is(call.result, trace::Result::Ok)) {
        return;
    }
    switch (call.call) {
    case Entry::InitJovLibraries:
        break;
    case Entry::OpenFirstJovDevice:
        state_ = DeviceState::Open;
        break;
    case Entry::CloseJovDevice:
        state_ = DeviceState::Closed;
        break;
    case Entry::SetISink:
        if (OutputLine* l = *call.level <= trace::MaxSinkLevel ? lineOf(call) : nullptr) {
            l->sinkLevel = call.level;
        }
        break;
    case Entry::SetDataBit:
        if (OutputLine* l = lineOf(call)) {
            const bool data = *call.value != 0;
            if (data != l->data) {
                if (l->lastToggleNs) {
                    togglePeriodNs_ = call.tNs - *l->lastToggleNs;
                }
                l->lastToggleNs = call.tNs;
                l->data = data;
            }
        }
        break;
    }
}

// The line a successful call names; the simulator never reports success for
// one outside the device, so such a call is shown but changes nothing.
DeviceModel::OutputLine* DeviceModel::lineOf(const TraceCall& call) {
    if (*call.port >= Ports || *call.bit >= BitsPerPort) {
        return nullptr;
    }
    // Every line that a successful call names is marked; a view looks again at
    // those only.
    const auto index = static_cast<std::size_t>(indexOf(*call.port, *call.bit));
    changedLines_.set(index);
    lines_[index].touched = true;
    return &lines_[index];
}

} // namespace panel

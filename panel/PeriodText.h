#pragma once

#include <cstdint>
#include <string>

namespace panel {

// A toggle period as the panel shows it, in the unit that keeps it short: ms
// below 10 s, s below a million seconds, hours beyond (the longest a trace's
// clock can give is 2562047.8 h). To a tenth of the unit, rounded half away
// from zero, in whole numbers: a double's formatting costs far more.
enum class PeriodUnit { Milliseconds, Seconds, Hours };
// The unit and the tenths of it a period is shown in.
struct ShownPeriod {
    PeriodUnit unit = PeriodUnit::Milliseconds;
    std::int64_t tenths = 0; // of the unit
    bool operator==(const ShownPeriod&) const = default;
};
ShownPeriod shownPeriod(std::int64_t ns);

// "12.3 ms".
std::string periodText(const ShownPeriod& shown);
std::string periodText(std::int64_t ns);

} // namespace panel

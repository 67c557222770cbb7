/*
 * Turns a toggle period in nanoseconds into short text using integers alone. shownPeriod picks the
 * unit and rounds to its tenths, and periodText writes those tenths with the unit's name, both
 * indexing one table in the order of PeriodUnit.
 */
#include "panel/PeriodText.h"

#include <algorithm>
#include <array>
#include <limits>

namespace panel {

namespace {

struct Unit {
    std::int64_t below; // ns
    std::int64_t tenth; // ns
    const char* name;
};
// By PeriodUnit.
constexpr std::array<Unit, 3> Units{{
    {10'000'000'000, 100'000, " ms"},
    {1'000'000'000'000'000, 100'000'000, " s"},
    {std::numeric_limits<std::int64_t>::max(), 360'000'000'000, " h"},
}};

// "-12.3": the tenths as the number shown, without its unit.
std::string periodNumber(std::int64_t tenths) {
    // Negated as unsigned, since the lowest std::int64_t has no positive counterpart.
    const std::uint64_t size =
        tenths < 0 ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    std::string text(tenths < 0 ? "-" : "");
    text += std::to_string(size / 10);
    text += '.';
    text += static_cast<char>('0' + size % 10);
    return text;
}

} // namespace

ShownPeriod shownPeriod(std::int64_t ns) {
    // The search leaves out the last entry, so whatever fits neither ms nor s falls to hours, the
    // lowest value included.
    const auto unit = std::find_if(Units.begin(), Units.end() - 1,
                                   [ns](const Unit& u) { return -u.below < ns && ns < u.below; });
    std::int64_t tenths = ns / unit->tenth;
    const std::int64_t rest = ns % unit->tenth;
    // 9'999'999'999 ns gives 99999 tenths and a rest of 99'999, so it rounds up to "10000.0 ms".
    if (2 * (rest < 0 ? -rest : rest) >= unit->tenth) {
        tenths += ns < 0 ? -1 : 1;
    }
    return {static_cast<PeriodUnit>(unit - Units.begin()), tenths};
}

std::string periodText(const ShownPeriod& shown) {
    return periodNumber(shown.tenths) + Units[static_cast<std::size_t>(shown.unit)].name;
}

std::string periodText(std::int64_t ns) {
    return periodText(shownPeriod(ns));
}

} // namespace panel

#include "panel/PeriodText.h"

#include <algorithm>
#include <array>
#include <limits>

namespace panel {

namespace {

struct PeriodUnit {
    std::int64_t below; // ns
    std::int64_t tenth; // ns
    const char* name;
};
constexpr std::array<PeriodUnit, 3> PeriodUnits{{
    {10'000'000'000, 100'000, " ms"},
    {1'000'000'000'000'000, 100'000'000, " s"},
    {std::numeric_limits<std::int64_t>::max(), 360'000'000'000, " h"},
}};

} // namespace

std::string periodText(std::int64_t ns) {
    const auto unit =
        std::find_if(PeriodUnits.begin(), PeriodUnits.end() - 1,
                     [ns](const PeriodUnit& u) { return -u.below < ns && ns < u.below; });
    std::int64_t tenths = ns / unit->tenth;
    const std::int64_t rest = ns % unit->tenth;
    if (2 * (rest < 0 ? -rest : rest) >= unit->tenth) {
        tenths += ns < 0 ? -1 : 1;
    }
    const std::uint64_t size =
        tenths < 0 ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    std::string text(tenths < 0 ? "-" : "");
    text += std::to_string(size / 10);
    text += '.';
    text += static_cast<char>('0' + size % 10);
    text += unit->name;
    return text;
}

} // namespace panel

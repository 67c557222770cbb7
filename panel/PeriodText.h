#pragma once

#include <cstdint>
#include <string>

namespace panel {

// A toggle period as the panel shows it, in the unit that keeps it short: ms
// below 10 s, s below a million seconds, hours beyond (the longest a trace's
// clock can give is 2562047.8 h). To a tenth of the unit, rounded half away
// from zero, in whole numbers: a double's formatting costs far more.
std::string periodText(std::int64_t ns);

} // namespace panel

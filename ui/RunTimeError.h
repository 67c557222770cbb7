#pragma once

#include <string>
#include <string_view>

namespace ui {

// The line the run-time error report writes to standard error, newline
// included, the same from every front end: "ledblinker: run-time error: <message>".
inline std::string runTimeErrorLine(std::string_view message) {
    std::string line = "ledblinker: run-time error: ";
    line += message;
    line += '\n';
    return line;
}

} // namespace ui

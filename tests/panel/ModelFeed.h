#pragma once

#include "panel/DeviceModel.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

// A text of trace lines fed to a model one line at a time.
namespace model_feed {

// Each line without its newline.
inline std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

inline void feed(panel::DeviceModel& model, std::string_view text) {
    for (const std::string_view line : linesOf(text)) {
        model.feed(line);
    }
}

} // namespace model_feed

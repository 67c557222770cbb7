#pragma once

#include "panel/DeviceModel.h"

#include <string>

namespace panel {

// An output line as a view last showed it. Shown the model's line again, it
// says what changed, so that a view redraws, moves and tells a screen reader
// only that.
struct ShownLine {
    struct Change {
        bool shown = false; // shown or hidden: the lines after it move
        bool lit = false;
        bool sink = false; // its sink level, and with it its text
        bool any() const { return shown || lit || sink; }
    };

    bool touched = false;
    bool lit = false;
    int level = -1; // none

    Change show(const DeviceModel::OutputLine& line);
};

// "sink 15", or "no sink" for a line the trace has given no level (-1).
std::string sinkText(int level);

} // namespace panel

/*
 * Tells what differs between a line and its last showing, and words its sink level.
 */
#include "panel/ShownLine.h"

namespace panel {

ShownLine::Change ShownLine::show(const DeviceModel::OutputLine& line) {
    const int shownLevel = line.sinkLevel.value_or(-1);
    // Compared before the fields below are overwritten, or nothing would differ.
    const Change change{line.touched != touched, line.data != lit, shownLevel != level};
    touched = line.touched;
    lit = line.data;
    level = shownLevel;
    return change;
}

std::string sinkText(int level) {
    return level >= 0 ? "sink " + std::to_string(level) : "no sink";
}

} // namespace panel

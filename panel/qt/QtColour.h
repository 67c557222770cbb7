#pragma once

#include "panel/Presenter.h"

#include <QColor>

namespace panel {

// The presenter's colour as Qt takes it.
constexpr QColor qColour(Colour colour) {
    return {colour.red, colour.green, colour.blue};
}

} // namespace panel

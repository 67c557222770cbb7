#pragma once

#include "panel/Presenter.h"

#include <QColor>

#include <cstdint>

namespace panel {

// The presenter's colour as Qt takes it.
constexpr QColor qColour(Colour colour) {
    return {colour.red, colour.green, colour.blue};
}

// Qt's colour as the presenter takes it, without its alpha.
inline Colour panelColour(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

} // namespace panel

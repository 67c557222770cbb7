#pragma once

#include "panel/Presenter.h"
#include "panel/qt/QtColour.h"

#include <QColor>
#include <QPixmap>

#include <array>

class QPainter;

namespace panel {

// An LED's lamp, lit and dark, drawn once on the colour it stands on and
// kept: a tick shows six lamps, and copying an opaque pixmap costs a fraction
// of blending one, let alone drawing its gradients.
class Lamp {
public:
    // The square a lamp takes, with room for its glow.
    static constexpr int Size = Layout::LampSize;
    // The flat colour of the lamp's middle, lit and dark.
    static constexpr QColor LitColour = qColour(Presenter::LitColour);
    static constexpr QColor DarkColour = qColour(Presenter::DarkColour);

    // The lamp on background, for a device pixel ratio; drawn again only when
    // either changes.
    const QPixmap& picture(bool lit, const QColor& background, qreal ratio);

private:
    static void draw(QPainter& painter, bool lit);

    std::array<QPixmap, 2> pictures_; // dark and lit, on background_
    QColor background_;
};

} // namespace panel

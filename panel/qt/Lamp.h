#pragma once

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
    static constexpr int Size = 36;
    // The flat colour of the lamp's middle, lit and dark.
    static constexpr QColor LitColour{0x4c, 0xf0, 0x6c};
    static constexpr QColor DarkColour{0x2c, 0x3b, 0x30};

    // The lamp on background, for a device pixel ratio; drawn again only when
    // either changes.
    const QPixmap& picture(bool lit, const QColor& background, qreal ratio);

private:
    static void draw(QPainter& painter, bool lit);

    std::array<QPixmap, 2> pictures_; // dark and lit, on background_
    QColor background_;
};

} // namespace panel
